/*
 * Runs a handler and turns any exception it throws into a report. The report goes to the
 * application's exception hook, or to a plain error message when no Application exists.
 */
#include "guard.h"

#include "application.h"
#include "dialogs.h"

namespace platform::ui {

void runGuarded(QObject* sender, const std::function<void()>& handler)
{
    try {
        handler();
    } catch (...) {
        Application* app = Application::instance();
        // The inner try catches failures of the hook itself, so they are shown rather than
        // escaping.
        try {
            if (app)
                app->handleException(sender, std::current_exception());
            else
                showMessage(MessageType::Error, QStringLiteral("Unexpected error outside the library's lifetime"));
        } catch (const std::exception& nested) {
            // The error handling failed in turn: show it plainly, never loop.
            showMessage(MessageType::Error, QString::fromUtf8(nested.what()));
        } catch (...) {
            showMessage(MessageType::Error, QStringLiteral("Unknown error"));
        }
    }
}

} // namespace platform::ui
