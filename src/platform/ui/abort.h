#pragma once

#include <exception>

namespace platform::ui {

// The silent abort: ends an action without a further message. The guard
// swallows it; it never reaches the error handling.
class EAbort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

[[noreturn]] inline void Abort()
{
    throw EAbort();
}

} // namespace platform::ui
