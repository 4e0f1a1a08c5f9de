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
        QString caption; // empty: the type's standard title
    };

    ScriptedDialogs() { platform::ui::setDialogs(this); }
    ~ScriptedDialogs() override { platform::ui::setDialogs(nullptr); }

    QList<Shown> messages;
    QQueue<platform::ui::DialogButton> answers;
    QString clipboard;
    QStringList openedFiles;
    QList<QStringList> startedPrograms; // each: the program, then its arguments
    bool startProgramSucceeds = true;
    QString nextSaveFileName;
    QString saveDefaultSuffix; // what the last save dialog was asked to append
    QString saveFilter;
    QString saveInitialPath;
    int saveDialogs = 0;
    bool openFileAccepts = true; // false: no desktop handler takes the file
    bool printDialogAccepts = true;
    int beeps = 0;

    platform::ui::DialogButton message(platform::ui::MessageType type, const QString& text,
                                       const QList<platform::ui::DialogButton>& buttons, QWidget*,
                                       const QString& caption = QString()) override
    {
        messages.append({type, text, caption});
        if (!answers.isEmpty())
            return answers.dequeue();
        return buttons.isEmpty() ? platform::ui::DialogButton::Ok : buttons.first();
    }
    QString saveFileName(QWidget*, const QString&, const QString& initialPath, const QString& filter,
                         const QString& defaultSuffix) override
    {
        ++saveDialogs;
        saveInitialPath = initialPath;
        saveFilter = filter;
        saveDefaultSuffix = defaultSuffix;
        return nextSaveFileName;
    }
    bool printDialog(QPrinter&, QWidget*) override { return printDialogAccepts; }
    void beep() override { ++beeps; }
    void setClipboardText(const QString& text) override { clipboard = text; }
    bool openFile(const QString& path) override
    {
        openedFiles << path;
        return openFileAccepts;
    }
    bool startProgram(const QString& program, const QStringList& arguments) override
    {
        startedPrograms << (QStringList{program} + arguments);
        return startProgramSucceeds;
    }
};
