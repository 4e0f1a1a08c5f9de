// The UI stand-ins every window relies on: the guard that keeps exceptions
// out of Qt's event loop, the application object, the language dispatcher.

#include "common/file_tools.h"
#include "common/scripted_dialogs.h"
#include "platform/db/db_error.h"
#include "platform/ui/abort.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/guard.h"
#include "platform/ui/language_dispatcher.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QtTest>
#include <stdexcept>

namespace {

// A window with handlers named as the library names them.
class Window : public QWidget {
public:
    // Connects the button through connectGuarded. The handler receives the sender as a QObject*
    // instead of clicked's bool, and lastSender shows what was passed.
    explicit Window(std::function<void()> behaviour) : m_behaviour(std::move(behaviour))
    {
        B_Sair = new QPushButton(this);
        platform::ui::connectGuarded(B_Sair, &QAbstractButton::clicked, this, &Window::B_SairClick);
    }
    QPushButton* B_Sair = nullptr;
    // Set by each handler call, so the tests can check which object the guard passed as the
    // sender.
    QObject* lastSender = nullptr;

    void B_SairClick(QObject* Sender)
    {
        lastSender = Sender;
        // Runs the test's behaviour inside the guarded handler, so whatever it throws reaches the
        // guard and never leaves click().
        m_behaviour();
    }

private:
    std::function<void()> m_behaviour;
};

} // namespace

class TestUi : public QObject {
    Q_OBJECT

private slots:
    void guardSendsErrorsToTheHook_data()
    {
        QTest::addColumn<int>("kind"); // 0 database error, 1 silent abort, 2 nothing
        QTest::addColumn<int>("hookCalls");
        QTest::newRow("database error") << 0 << 1;
        QTest::newRow("silent abort") << 1 << 0;
        QTest::newRow("no error") << 2 << 0;
    }
    void guardSendsErrorsToTheHook()
    {
        QFETCH(int, kind);
        QFETCH(int, hookCalls);
        // ScriptedDialogs records messages instead of showing boxes; `messages` is what a test
        // reads back.
        ScriptedDialogs dialogs;
        platform::ui::Application app;
        QStringList seen;
        QObject* seenSender = nullptr;
        // The hook receives the sender and the exception, and records both so the test can check
        // them.
        app.setOnException([&](QObject* sender, const std::exception& e) {
            seen << QString::fromUtf8(e.what());
            seenSender = sender;
        });
        Window window([kind] {
            if (kind == 0)
                throw platform::db::DbError(QStringLiteral("ORA-00001: unique constraint violated"));
            if (kind == 1)
                platform::ui::Abort();
        });
        window.B_Sair->click(); // must not throw through Qt
        QCOMPARE(window.lastSender, window.B_Sair);
        QCOMPARE(seen.size(), hookCalls);
        if (hookCalls) {
            QCOMPARE(seen.first(), QStringLiteral("ORA-00001: unique constraint violated"));
            QCOMPARE(seenSender, window.B_Sair);
        }
        // In no row does a message box appear: a hook that returns handles the error, and an abort
        // shows nothing.
        QVERIFY(dialogs.messages.isEmpty());
    }

    void withoutHookTheTextGoesToAMessageBox()
    {
        ScriptedDialogs dialogs;
        platform::ui::Application app;
        // With no hook set, the exception's what() text becomes the single message box.
        Window window([] { throw std::runtime_error("sem tratador"); });
        window.B_Sair->click();
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages.first().text, QStringLiteral("sem tratador"));
    }

    void failingHookIsReportedOnceNeverLoops()
    {
        ScriptedDialogs dialogs;
        platform::ui::Application app;
        int calls = 0;
        app.setOnException([&](QObject*, const std::exception&) {
            ++calls;
            // The hook itself throws. Its error is shown in a box, and the hook is not called
            // again for it, so each click makes exactly one call and one box.
            throw platform::db::DbError(QStringLiteral("database is locked"));
        });
        Window window([] { throw std::runtime_error("original"); });
        window.B_Sair->click();
        window.B_Sair->click(); // and the window still works
        QCOMPARE(calls, 2);
        QCOMPARE(dialogs.messages.size(), 2);
        // The box shows the hook's own error, not the original exception.
        QCOMPARE(dialogs.messages.first().text, QStringLiteral("database is locked"));
    }

    void applicationOwnsItsObjects()
    {
        // Application keeps a single instance(); it is cleared again when the object is deleted.
        auto* app = new platform::ui::Application;
        QCOMPARE(platform::ui::Application::instance(), app);
        // adopt() takes ownership and returns a plain pointer; QPointer turns null when the object
        // is deleted.
        QPointer<QObject> module = app->adopt(std::make_unique<QObject>());
        QPointer<QWidget> window = app->adopt(std::make_unique<QWidget>());
        QCOMPARE(module->parent(), app);
        // Widgets get no parent, yet they are still deleted with the application, as the check
        // after `delete app` shows.
        QVERIFY(!window->parent()); // windows stay top-level
        // ensureOwnerWindow() provides an owner window that stays hidden.
        QVERIFY(app->ensureOwnerWindow());
        QVERIFY(!app->ownerWindow()->isVisible());
        // release() deletes the adopted object at once and leaves the other adopted objects alone.
        app->release(module.data());
        QVERIFY(module.isNull());
        QVERIFY(!window.isNull());
        delete app;
        QVERIFY(window.isNull());
        QVERIFY(platform::ui::Application::instance() == nullptr);
    }

    // The standard seam starts a program on its own with its arguments as
    // given: no shell reads them.
    void standardSeamStartsProgramsWithoutAShell()
    {
        QTemporaryDir bin;
        const QString program = bin.filePath(QStringLiteral("program"));
        const QString record = program + QStringLiteral(".args");
        QFile script(program);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script writes its argument count and first argument, as "count|argument", into "<its
        // path>.args".
        script.write("#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"$0.args\"\n");
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        // A shell would split this argument at the space, end the command at ';' and substitute
        // $(x). Unchanged, it must arrive as one argument.
        const QString argument = bin.filePath(QStringLiteral("com espaço; $(x).xlsx"));
        QVERIFY(platform::ui::dialogs().startProgram(program, {argument}));
        // The program runs on its own, so the record is polled for up to 10 s until it reads "1|"
        // followed by the exact argument.
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromUtf8(fileContents(record)), QStringLiteral("1|") + argument, 10000);
        // startProgram() returns false when the program does not exist.
        QVERIFY(!platform::ui::dialogs().startProgram(bin.filePath(QStringLiteral("missing")), {argument}));
    }

    void dispatcherAnnouncesChanges()
    {
        platform::ui::LanguageDispatcher dispatcher(
            {QStringLiteral("Portuguese"), QStringLiteral("Spanish"), QStringLiteral("English")});
        QSignalSpy spy(&dispatcher, &platform::ui::LanguageDispatcher::languageChanged);
        // Languages are numbered from 1: 1 is the first name given, 2 the second.
        QCOMPARE(dispatcher.activeLanguage(), 1);
        dispatcher.setActiveLanguage(2);
        // Setting the language it already has emits nothing, so two calls with 2 give one signal.
        dispatcher.setActiveLanguage(2);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(dispatcher.activeLanguageName(), QStringLiteral("Spanish"));
        // An index beyond the list is kept as it is, and its name is empty.
        dispatcher.setActiveLanguage(7); // kept as given
        QCOMPARE(dispatcher.activeLanguage(), 7);
        QVERIFY(dispatcher.activeLanguageName().isEmpty());
    }
};

QTEST_MAIN(TestUi)
#include "tst_ui.moc"
