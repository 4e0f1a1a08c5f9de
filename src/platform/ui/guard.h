#pragma once

#include <QObject>
#include <functional>
#include <utility>
#include <type_traits>

namespace platform::ui {

// Runs an event handler so that no exception crosses Qt's event loop: the
// silent abort is swallowed, anything else goes to the library application's
// exception hook. A failure inside that hook is reported too, never rethrown.
void runGuarded(QObject* sender, const std::function<void()>& handler);

namespace detail {

// Calls the handler with the sender and, when it takes them, the signal's
// arguments.
template <class Handler, class Receiver, class... Args>
void invokeHandler(const Handler& handler, Receiver* receiver, QObject* sender, Args&&... args)
{
    if constexpr (std::is_invocable_v<Handler, Receiver*, QObject*, Args...>)
        std::invoke(handler, receiver, sender, std::forward<Args>(args)...);
    else
        std::invoke(handler, receiver, sender);
}

} // namespace detail

// Connects a signal to a handler named after the component and event, as
//   connectGuarded(B_Sair, &QAbstractButton::clicked, this, &Form::B_SairClick);
// The handler receives the sender first, then the signal's arguments it
// takes.
template <class Sender, class Signal, class Receiver, class Handler>
QMetaObject::Connection connectGuarded(Sender* sender, Signal signal, Receiver* receiver, Handler handler)
{
    return QObject::connect(sender, signal, receiver, [sender, receiver, handler](auto&&... args) {
        auto* from = static_cast<QObject*>(sender);
        runGuarded(from, [&] { detail::invokeHandler(handler, receiver, from, args...); });
    });
}

} // namespace platform::ui
