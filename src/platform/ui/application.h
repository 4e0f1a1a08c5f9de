#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace platform::ui {

// The library's application object: distinct from the host's, it owns the
// library's shared windows and objects and holds the hook for exceptions
// that escape an event handler. It lives as a child of the process's
// QCoreApplication (named "ven111_Application") so the host's object tree
// can find the library's named components.
class Application : public QObject {
    Q_OBJECT
public:
    using ExceptionHook = std::function<void(QObject* sender, const std::exception& error)>;

    Application();
    ~Application() override;

    // The one instance between start-up and release; nullptr outside.
    static Application* instance();

    // Takes ownership of a top-level window or object; destroyed with the
    // application object unless released earlier. Non-visual objects become
    // its children, so they are found by name in the object tree.
    template <class T>
    T* adopt(std::unique_ptr<T> object)
    {
        T* raw = object.release();
        if (!raw->isWidgetType())
            static_cast<QObject*>(raw)->setParent(this);
        m_owned.emplace_back(raw);
        return raw;
    }
    // Destroys one adopted object now.
    void release(QObject* object);

    // The hidden window that parents the library's windows.
    QWidget* ensureOwnerWindow();
    QWidget* ownerWindow() const { return m_ownerWindow.data(); }

    void setOnException(ExceptionHook hook) { m_onException = std::move(hook); }
    bool hasOnException() const { return bool(m_onException); }

    // Where the guard sends an exception: the silent abort is dropped; with
    // no hook the text is shown in a message box.
    void handleException(QObject* sender, std::exception_ptr error);

    // True when the library had to create the process's QApplication.
    static bool ownsQApplication();
    // Creates a QApplication when the process has none.
    static void ensureQApplication();

private:
    std::vector<QPointer<QObject>> m_owned;
    QPointer<QWidget> m_ownerWindow;
    ExceptionHook m_onException;
};

} // namespace platform::ui
