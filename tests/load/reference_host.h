#pragma once

// The reference host's way with the plug-in, for the open/close loop of the
// load test and of bench_open_close: the library loaded with dlopen and
// reached only through its three entry points, and one modal opening of
// VEN111 gone through from a zero-timer as a user goes through it: the
// period typed, B_Visualiza clicked, the preview closed once its pages are
// counted, the window closed. The plug-in hides its symbols, so its windows
// are found in Qt's object tree by their component names.
//
// Also the figures the loop watches. The host here has no widgets of its
// own, so every widget in the process is the library's.

#include "plugin.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDate>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QTimer>

namespace reference_host {

// The plug-in as the reference host holds it.
using Plugin = ::Plugin;

// The plug-in's path: --plugin PATH on the command line, else
// $VEN111_PLUGIN, else where the build tree puts it beside the program's
// folder (bench/../src/libven111.so).
inline QString pluginPath(const QStringList& arguments)
{
    const qsizetype option = arguments.indexOf(QStringLiteral("--plugin"));
    if (option >= 0 && option + 1 < arguments.size())
        return arguments.at(option + 1);
    const QString fromEnvironment = qEnvironmentVariable("VEN111_PLUGIN");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../src/libven111.so");
}

inline QWidget* visibleWindow(const QString& name)
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == name && widget->isVisible())
            return widget;
    return nullptr;
}

// What one opening went through.
struct Opening {
    bool windowShown = false;
    bool previewShown = false;
    int pages = 0;          // as the preview's status line counts them
    QString previewStatus;
    QStringList unexpected; // any other dialog that showed ("name: title"); the driver closes it
    // The identities the style draws the window and its preview under (each
    // widget's palette, each button's icon), taken with the preview showing:
    // Qt's pixmap cache keys what it draws by them, so a new one in every
    // opening is a new cache entry in every opening.
    QSet<qint64> styleIdentities;
};

namespace detail {

inline void click(QWidget* window, const char* button)
{
    if (auto* b = window->findChild<QAbstractButton*>(QLatin1String(button)))
        b->click();
}

inline void typeDate(QWidget* window, const char* field, const QDate& date)
{
    if (auto* edit = window->findChild<QLineEdit*>(QLatin1String(field)))
        edit->setText(date.toString(QStringLiteral("dd/MM/yyyy")));
}

// A message box or the error window would wait for a user: it is noted and
// closed.
inline void closeOtherDialogs(QStringList& noted)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        const QString name = widget->objectName();
        if (dialog && dialog->isVisible() && name != QLatin1String("F_RComissoesFaturamentoLiquidacao")
            && name != QLatin1String("F_Preview")) {
            noted << name + QStringLiteral(": ") + dialog->windowTitle();
            dialog->reject();
        }
    }
}

inline QSet<qint64> styleIdentities(const QWidget* window)
{
    QSet<qint64> identities{window->palette().cacheKey()};
    for (const QWidget* widget : window->findChildren<QWidget*>()) {
        if (!qobject_cast<const QLabel*>(widget)) // a label's text is drawn as it is, never from the cache
            identities.insert(widget->palette().cacheKey());
        if (auto* button = qobject_cast<const QAbstractButton*>(widget); button && !button->icon().isNull())
            identities.insert(button->icon().cacheKey());
    }
    return identities;
}

} // namespace detail

// Opens VEN111 modally through the entry point and goes through it once.
// Returns when the entry point does: the window closed and destroyed. Two
// zero-timers drive it: one goes through the window and clicks (the preview
// then runs modally inside its slot, where Qt does not fire that timer
// again), the other watches the preview and any other dialog meanwhile.
inline Opening openPreviewAndClose(Plugin& plugin, const QDate& from, const QDate& to)
{
    constexpr qint64 kPatienceMs = 120000; // a preview still counting pages after this is closed anyway
    static const QRegularExpression counted(QStringLiteral("^Página \\d+ de (\\d+)$"));

    Opening seen;
    QElapsedTimer previewTime;
    QTimer inWindow;
    inWindow.setSingleShot(true);
    QObject::connect(&inWindow, &QTimer::timeout, [&] {
        QWidget* window = visibleWindow(QStringLiteral("F_RComissoesFaturamentoLiquidacao"));
        if (!window) {
            inWindow.start(0);
            return;
        }
        seen.windowShown = true;
        detail::typeDate(window, "edtDataFatIni", from);
        detail::typeDate(window, "edtDataFatFim", to);
        previewTime.start();
        detail::click(window, "B_Visualiza"); // the preview runs modally in here
        detail::click(window, "B_Sair");
    });
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        detail::closeOtherDialogs(seen.unexpected);
        QWidget* preview = visibleWindow(QStringLiteral("F_Preview"));
        if (!preview)
            return;
        seen.previewShown = true;
        const auto* status = preview->findChild<QLabel*>(QStringLiteral("L_Status"));
        const QString text = status ? status->text() : QString();
        const QRegularExpressionMatch done = counted.match(text);
        const bool failed = text.startsWith(QStringLiteral("O relatório não pôde"));
        if (!done.hasMatch() && !failed && previewTime.elapsed() < kPatienceMs)
            return;
        seen.previewStatus = text;
        if (QWidget* window = visibleWindow(QStringLiteral("F_RComissoesFaturamentoLiquidacao")))
            seen.styleIdentities = detail::styleIdentities(window); // the preview is inside it

        seen.pages = done.hasMatch() ? done.captured(1).toInt() : 0;
        detail::click(preview, "B_Sair");
    });
    inWindow.start(0);
    watch.start(0);
    plugin.openReport(true);
    return seen;
}

// ---- Figures ------------------------------------------------------------

// Resident memory (VmRSS), in kB; -1 when unknown.
inline qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

inline int openFileDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}

inline int topLevelWidgets()
{
    return int(QApplication::topLevelWidgets().size());
}

// The library's QObjects: its application object with everything under it,
// and every window with everything inside it.
inline int libraryObjects()
{
    int count = 0;
    if (QObject* app = qApp->findChild<QObject*>(QStringLiteral("ven111_Application"), Qt::FindDirectChildrenOnly))
        count += 1 + int(app->findChildren<QObject*>().size());
    for (QWidget* window : QApplication::topLevelWidgets())
        if (!window->parent())
            count += 1 + int(window->findChildren<QObject*>().size());
    return count;
}

} // namespace reference_host
