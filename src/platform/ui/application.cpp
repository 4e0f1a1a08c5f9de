/*
 * Keeps the library's single Application object and the QApplication it may create itself. The
 * constructor records the object as the current instance and parents it to the host's application
 * object. The destructor deletes adopted objects newest first, then the owner window, and clears
 * the instance. handleException sorts a rethrown exception into the silent abort, the installed
 * hook or a message box.
 */
#include "application.h"

#include "abort.h"
#include "dialogs.h"

#include <QApplication>

namespace platform::ui {

namespace {
Application* current = nullptr;
std::unique_ptr<QApplication> libraryQApplication;
// QApplication keeps references to argc and argv, so they are statics that outlive it.
int qappArgc = 1;
char qappName[] = "ven111";
char* qappArgv[] = {qappName, nullptr};
} // namespace

Application::Application()
{
    setObjectName(QStringLiteral("ven111_Application"));
    if (QCoreApplication* host = QCoreApplication::instance())
        setParent(host);
    current = this;
}

Application::~Application()
{
    // Last in, first out, so nothing outlives what it was built on.
    for (auto it = m_owned.rbegin(); it != m_owned.rend(); ++it)
        delete it->data();
    m_owned.clear();
    delete m_ownerWindow.data();
    setMessageLabels({}); // the library's labels go with it
    if (current == this)
        current = nullptr;
}

Application* Application::instance()
{
    return current;
}

void Application::release(QObject* object)
{
    // Each matching entry is deleted; its QPointer then reads null, and the erase removes it along
    // with any entry deleted elsewhere.
    for (auto& owned : m_owned) {
        if (owned == object) {
            delete owned.data();
            owned = nullptr;
        }
    }
    std::erase_if(m_owned, [](const QPointer<QObject>& p) { return p.isNull(); });
}

QWidget* Application::ensureOwnerWindow()
{
    // Only a widget application can hold a QWidget; under a bare QCoreApplication this returns
    // nullptr.
    if (!m_ownerWindow && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        m_ownerWindow = new QWidget(nullptr, Qt::Tool);
        m_ownerWindow->setObjectName(QStringLiteral("ven111_OwnerWindow"));
        m_ownerWindow->setAttribute(Qt::WA_DontShowOnScreen);
    }
    return m_ownerWindow.data();
}

void Application::handleException(QObject* sender, std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const EAbort&) {
        // silent by design
    } catch (const std::exception& e) {
        if (m_onException)
            m_onException(sender, e);
        else
            showMessage(MessageType::Error, QString::fromUtf8(e.what()));
    } catch (...) {
        showMessage(MessageType::Error, QStringLiteral("Unknown error"));
    }
}

bool Application::ownsQApplication()
{
    return libraryQApplication != nullptr;
}

void Application::ensureQApplication()
{
    if (!QCoreApplication::instance())
        libraryQApplication = std::make_unique<QApplication>(qappArgc, qappArgv);
}

} // namespace platform::ui
