# The project's own code compiles without warnings; VEN111_WERROR makes any
# warning fail the build (CI and scripts/test.sh turn it on; a packager on a
# newer compiler may leave it off).
function(ven111_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
  if(VEN111_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
