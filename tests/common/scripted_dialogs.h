#pragma once

// A dialog seam for tests: records every message and answers from a script
// (OK when the script is empty), so modal flows run headless.

#include "platform/ui/dialogs.h"

#include <QQueue>
#include <QStringList>

class ScriptedDialogs : public platform::ui::DialogSeam {
public:
    struct Shown {
        platform::ui::MessageType type;
        QString text;
    };

    ScriptedDialogs() { platform::ui::setDialogs(this); }
    ~ScriptedDialogs() override { platform::ui::setDialogs(nullptr); }

    QList<Shown> messages;
    QQueue<platform::ui::DialogButton> answers;
    QString clipboard;
    QStringList openedFiles;
    QString nextSaveFileName;
    bool printDialogAccepts = true;
    int beeps = 0;

    platform::ui::DialogButton message(platform::ui::MessageType type, const QString& text,
                                       const QList<platform::ui::DialogButton>& buttons, QWidget*) override
    {
        messages.append({type, text});
        if (!answers.isEmpty())
            return answers.dequeue();
        return buttons.isEmpty() ? platform::ui::DialogButton::Ok : buttons.first();
    }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&, const QString&) override
    {
        return nextSaveFileName;
    }
    bool printDialog(QPrinter&, QWidget*) override { return printDialogAccepts; }
    void beep() override { ++beeps; }
    void setClipboardText(const QString& text) override { clipboard = text; }
    bool openFile(const QString& path) override
    {
        openedFiles << path;
        return true;
    }
};
