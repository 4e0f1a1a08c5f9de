#pragma once

#include <QObject>
#include <functional>
#include <type_traits>

namespace platform::ui {

// Runs an event handler so that no exception crosses Qt's event loop: the
// silent abort is swallowed, anything else goes to the library application's
// exception hook. A failure inside that hook is reported too, never rethrown.
void runGuarded(QObject* sender, const std::function<void()>& handler);

// Connects a signal to a handler named after the component and event, as
//   connectGuarded(B_Sair, &QAbstractButton::clicked, this, &Form::B_SairClick);
// The handler receives the sender first, then the signal's arguments it
// takes.
template <class Sender, class Signal, class Receiver, class Handler>
QMetaObject::Connection connectGuarded(Sender* sender, Signal signal, Receiver* receiver, Handler handler)
{
    return QObject::connect(sender, signal, receiver, [sender, receiver, handler](auto&&... args) {
        runGuarded(sender, [&] {
            if constexpr (std::is_invocable_v<Handler, Receiver*, QObject*, decltype(args)...>)
                std::invoke(handler, receiver, static_cast<QObject*>(sender), args...);
            else
                std::invoke(handler, receiver, static_cast<QObject*>(sender));
        });
    });
}

} // namespace platform::ui
