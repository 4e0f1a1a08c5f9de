/*
 * Routes every dialog, message, beep, clipboard write, file opening and program start through one
 * replaceable seam. dialogs() hands out either the installed seam or a process-wide default built
 * on Qt. The default message box takes its titles and button texts from a shared label table that
 * setMessageLabels replaces as a whole. Names missing from that table fall back to the built-in
 * titles and to Qt's own button texts.
 */
#include "dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QPushButton>
#include <QMessageBox>
#include <QPrintDialog>
#include <QProcess>
#include <QUrl>

namespace platform::ui {

namespace {

QMessageBox::StandardButton toStandard(DialogButton button)
{
    // An enum value outside the four cases falls through to the Ok button below.
    switch (button) {
    case DialogButton::Ok: return QMessageBox::Ok;
    case DialogButton::Cancel: return QMessageBox::Cancel;
    case DialogButton::Yes: return QMessageBox::Yes;
    case DialogButton::No: return QMessageBox::No;
    }
    return QMessageBox::Ok;
}

// Any result other than Yes, No or Cancel is reported as Ok.
DialogButton fromStandard(int button)
{
    switch (button) {
    case QMessageBox::Yes: return DialogButton::Yes;
    case QMessageBox::No: return DialogButton::No;
    case QMessageBox::Cancel: return DialogButton::Cancel;
    default: return DialogButton::Ok;
    }
}

// A function-local static, so the table exists on first use and is shared by message(),
// setMessageLabels and messageLabels.
QHash<QString, QString>& labelsInUse()
{
    static QHash<QString, QString> labels;
    return labels;
}

QString buttonLabelName(DialogButton button)
{
    switch (button) {
    case DialogButton::Ok: return QStringLiteral("ok");
    case DialogButton::Cancel: return QStringLiteral("cancel");
    case DialogButton::Yes: return QStringLiteral("yes");
    case DialogButton::No: return QStringLiteral("no");
    }
    return QString();
}

class QtDialogs final : public DialogSeam {
public:
    DialogButton message(MessageType type, const QString& text, const QList<DialogButton>& buttons,
                         QWidget* parent, const QString& caption) override
    {
        // All three arrays are indexed by int(type), so their order must stay Information,
        // Warning, Error, Confirmation, as in MessageType.
        static const QMessageBox::Icon icons[] = {QMessageBox::Information, QMessageBox::Warning,
                                                  QMessageBox::Critical, QMessageBox::Question};
        static const char* const titles[] = {"Informação", "Aviso", "Erro", "Confirmação"};
        static const char* const titleNames[] = {"information", "warning", "error", "confirmation"};
        const QHash<QString, QString>& labels = labelsInUse();
        // A non-empty caption wins, then the table entry for the type's name, then the built-in
        // title. For example, Error with no caption and no "error" entry is titled "Erro".
        const QString title = !caption.isEmpty() ? caption
            : labels.value(QLatin1String(titleNames[int(type)]), QString::fromUtf8(titles[int(type)]));
        QMessageBox box(icons[int(type)], title, text, QMessageBox::NoButton, parent);
        // An empty list gets a single Ok button, so the box always has a way to close.
        for (DialogButton b : buttons.isEmpty() ? QList<DialogButton>{DialogButton::Ok} : buttons) {
            QPushButton* added = box.addButton(toStandard(b));
            // A missing or empty label leaves Qt's own text on the button.
            const QString label = labels.value(buttonLabelName(b));
            if (!label.isEmpty())
                added->setText(label);
        }
        return fromStandard(box.exec());
    }

    QString saveFileName(QWidget* parent, const QString& caption, const QString& initialPath,
                         const QString& filter, const QString& defaultSuffix) override
    {
        QFileDialog dialog(parent, caption, initialPath, filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(defaultSuffix);
        // value(0) yields an empty string rather than failing if nothing was selected.
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    }

    bool printDialog(QPrinter& printer, QWidget* parent) override
    {
        QPrintDialog dialog(&printer, parent);
        return dialog.exec() == QDialog::Accepted;
    }

    void beep() override { QApplication::beep(); }

    void setClipboardText(const QString& text) override { QGuiApplication::clipboard()->setText(text); }

    bool openFile(const QString& path) override { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

    bool startProgram(const QString& program, const QStringList& arguments) override
    {
        return QProcess::startDetached(program, arguments);
    }
};

// Not owned; nullptr means dialogs() falls back to the Qt default.
DialogSeam* installed = nullptr;

} // namespace

DialogSeam& dialogs()
{
    static QtDialogs standard;
    // The default is constructed on the first call even while another seam is installed.
    return installed ? *installed : standard;
}

void setDialogs(DialogSeam* seam)
{
    // The caller must keep the seam alive until it is replaced or cleared.
    installed = seam;
}

void setMessageLabels(const QHash<QString, QString>& labels)
{
    // Replaces the whole table: names left out of the new set lose any earlier label.
    labelsInUse() = labels;
}

QHash<QString, QString> messageLabels()
{
    return labelsInUse();
}

void showMessage(MessageType type, const QString& text, QWidget* parent)
{
    // The answer is discarded, since the only button is Ok.
    dialogs().message(type, text, {DialogButton::Ok}, parent);
}

} // namespace platform::ui
