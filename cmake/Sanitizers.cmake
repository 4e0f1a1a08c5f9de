# The test build runs under AddressSanitizer and UndefinedBehaviorSanitizer.
# A compiler or linker without them fails the configuration with a clear
# message rather than every compilation.
if(VEN111_SANITIZE)
  include(CheckCXXSourceCompiles)
  set(_san -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  set(CMAKE_REQUIRED_FLAGS "${_san}")
  set(CMAKE_REQUIRED_LINK_OPTIONS -fsanitize=address,undefined)
  check_cxx_source_compiles("int main() { return 0; }" VEN111_HAVE_SANITIZERS)
  unset(CMAKE_REQUIRED_FLAGS)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(NOT VEN111_HAVE_SANITIZERS)
    message(FATAL_ERROR "VEN111_SANITIZE=ON, but ${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION} cannot "
                        "build and link with -fsanitize=address,undefined (is its sanitizer runtime installed?)")
  endif()
  add_compile_options(${_san})
  add_link_options(-fsanitize=address,undefined)
endif()
