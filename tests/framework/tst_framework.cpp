// The base windows and the report base window: window settings and toolbar
// layout, the Enter and Esc rules, field exits, the report toolbar's guard,
// the translator and the ordering by a clicked column title. Keys and clicks
// are real events on shown, active windows (offscreen platform).

#include "common/scripted_dialogs.h"
#include "data/datamodule_library.h"
#include "framework/c_consult_form5.h"
#include "framework/c_form5.h"
#include "framework/c_global_form5.h"
#include "framework/c_print_form5.h"
#include "framework/combo_box.h"
#include "framework/keys.h"
#include "framework/print_dialog.h"
#include "framework/toolbar.h"
#include "platform/db/database.h"
#include "platform/db/db_error.h"
#include "platform/db/query.h"
#include "platform/db/sqlite_engine.h"
#include "platform/ui/abort.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/guard.h"
#include "platform/ui/language_dispatcher.h"
#include "platform/ui/translator.h"

#include <QAction>
#include <QLabel>
#include <QMessageBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSqlDatabase>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>
#include <stdexcept>

using framework::SpeedButton;
using platform::ui::Application;

namespace {

enum class Kind { Global, Single, Consult, Print };

std::unique_ptr<framework::Form> makeWindow(Kind kind)
{
    switch (kind) {
    case Kind::Global:
        return std::make_unique<TF_Global_Form5>();
    case Kind::Single:
        return std::make_unique<TF_Single_Form5>();
    case Kind::Consult:
        return std::make_unique<TF_Consult_Form5>();
    case Kind::Print:
        return std::make_unique<TF_Print_Form5>();
    }
    return nullptr;
}

[[nodiscard]] bool showActive(QWidget& window)
{
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

QLineEdit* addEdit(QWidget* window, const QString& name, int top)
{
    auto* edit = new QLineEdit(window);
    edit->setObjectName(name);
    edit->setGeometry(130, top, 90, 21);
    return edit;
}

// Records what reaches the application's error handling.
struct ErrorLog {
    // Replaces the application's exception handler with one that keeps the what() text of each
    // exception it receives. Tests declare it right after their Application, so anything a handler
    // throws during the test lands in errors instead of reaching a dialog.
    explicit ErrorLog(Application& app)
    {
        app.setOnException([this](QObject*, const std::exception& e) { errors << QString::fromUtf8(e.what()); });
    }
    // Messages in arrival order, decoded as UTF-8; an empty list means nothing reached the
    // application's error handling.
    QStringList errors;
};

// A seam that also counts the printer dialogs it was asked for.
struct CountingDialogs : ScriptedDialogs {
    // Incremented before the scripted answer is asked for, so the count holds whether or not the
    // dialog is accepted.
    int printDialogs = 0;
    // Counts the request, then lets ScriptedDialogs give its scripted answer, which
    // printDialogAccepts decides in the configure test.
    bool printDialog(QPrinter& printer, QWidget* parent) override
    {
        ++printDialogs;
        return ScriptedDialogs::printDialog(printer, parent);
    }
};

// What a derived window's handlers did, in order, and what they do besides.
struct Recorder {
    // Entries read "exit:<objectName>" or "run:<objectName>" in call order, so a test can compare
    // the whole sequence, exits and runs interleaved.
    QStringList log;
    // Optional extra work after the exit is logged; the tests use it to throw from a field check.
    std::function<void()> onExit;
    // Optional extra work after a run is logged, given the sender; the tests use it to re-enter
    // the buttons or to throw.
    std::function<void(QObject*)> onRun;

    // The entry is logged before onExit runs, so a throwing onExit still leaves "exit:<name>" in
    // the log.
    void exit(QObject* sender)
    {
        log << QStringLiteral("exit:") + sender->objectName();
        if (onExit)
            onExit();
    }
    // Keeps only entries containing "run:", so exit entries don't disturb the comparisons of which
    // runs happened.
    QStringList runs() const { return log.filter(QStringLiteral("run:")); }
    // Logs before calling onRun, so a click that got through while onRun was re-entering would
    // show as a second "run:" entry even when onRun returns early.
    void run(QObject* sender)
    {
        log << QStringLiteral("run:") + sender->objectName();
        if (onRun)
            onRun(sender);
    }
};

// A report window as the library's report windows are made: a field with an
// exit check, one handler serving both report buttons.
class ReportWindow : public TF_Print_Form5 {
public:
    // Only edtCodigo gets an exit check; edtNome has none, so focus can rest there without any
    // check running, as the accelerator test needs.
    ReportWindow()
    {
        setObjectName(QStringLiteral("F_RelatorioTeste"));
        setWindowTitle(QStringLiteral("Relatório de teste"));
        edtCodigo = addEdit(this, QStringLiteral("edtCodigo"), 60);
        edtNome = addEdit(this, QStringLiteral("edtNome"), 84);
        bindExit(edtCodigo, this, &ReportWindow::edtCodigoExit);
    }
    QLineEdit* edtCodigo;
    QLineEdit* edtNome;
    Recorder recorder;

    void edtCodigoExit(QObject* Sender) { recorder.exit(Sender); }
    // The base handler runs first and the recorder second, so the log entry appears only once the
    // base has returned without throwing, and onRun can still throw afterwards.
    void B_VisualizaClick(QObject* Sender) override
    {
        TF_Print_Form5::B_VisualizaClick(Sender);
        recorder.run(Sender);
    }
    // Forwards with the same Sender, so the shared handler records "run:B_Imprime" when the print
    // button was pressed.
    void B_ImprimeClick(QObject* Sender) override { B_VisualizaClick(Sender); }
};

// A consultation window whose locate button does its own work after the base.
class ConsultWindow : public TF_Consult_Form5 {
public:
    // Mirrors ReportWindow: edtCodigo has an exit check, edtNome none.
    ConsultWindow()
    {
        edtCodigo = addEdit(this, QStringLiteral("edtCodigo"), 60);
        edtNome = addEdit(this, QStringLiteral("edtNome"), 84);
        bindExit(edtCodigo, this, &ConsultWindow::edtCodigoExit);
    }
    QLineEdit* edtCodigo;
    QLineEdit* edtNome;
    Recorder recorder;

    void edtCodigoExit(QObject* Sender) { recorder.exit(Sender); }
    // Base work first, then the record, as in ReportWindow::B_VisualizaClick.
    void B_LocalizaClick(QObject* Sender) override
    {
        TF_Consult_Form5::B_LocalizaClick(Sender);
        recorder.run(Sender);
    }
};

// A window of the family whose exit button does something else than close:
// either by overriding the handler or by binding another one to the button.
class OwnExitWindow : public TF_Single_Form5 {
public:
    // Override keeps the base wiring and replaces the virtual handler; Rebind keeps the handler
    // and wires a different slot to the button.
    enum class How { Override, Rebind };
    // For Rebind, every clicked connection from B_Sair to this window is dropped before Confirmar
    // is connected, so only Confirmar answers a click. For Override, the inherited connection
    // stays and reaches the overridden B_SairClick.
    explicit OwnExitWindow(How how)
    {
        edit = addEdit(this, QStringLiteral("edtNome"), 60);
        if (how == How::Rebind) {
            QObject::disconnect(B_Sair, &QAbstractButton::clicked, this, nullptr);
            platform::ui::connectGuarded(B_Sair, &QAbstractButton::clicked, this, &OwnExitWindow::Confirmar);
        }
    }
    QLineEdit* edit;
    QStringList calls;

    // Records instead of closing, so the Esc test can check both that the handler ran and that the
    // window stayed visible.
    void B_SairClick(QObject* Sender) override { calls << QStringLiteral("B_SairClick:") + Sender->objectName(); }
    void Confirmar(QObject* Sender) { calls << QStringLiteral("Confirmar:") + Sender->objectName(); }
};

// Calls the base FormShow first, then counts, so the count also proves the base show work
// returned.
class ShowCountingWindow : public TF_Single_Form5 {
public:
    int shows = 0;
    void FormShow(QObject* Sender) override
    {
        TF_Single_Form5::FormShow(Sender);
        ++shows;
    }
};

// A small database behind the alias "Data_Base" for the ordering tests.
class OrderingDatabase {
public:
    // Opens a SQLite file in a fresh temporary directory under its own connection name, then uses
    // the native handle to install the catalog, create a user and log in. Next it makes table
    // clientes with rows inserted in the code order 3, 1, 2, so that ordering by nome brings Ana
    // first and ordering by codigo brings Bruno first. Finally it registers the alias Data_Base on
    // the handle. If the open fails it throws before any of this.
    OrderingDatabase()
    {
        const QString path = m_dir.filePath(QStringLiteral("ordering.db"));
        m_host = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnection);
        m_host.setDatabaseName(path);
        if (!m_host.open())
            throw std::runtime_error("cannot open the ordering fixture");
        namespace sqlite = platform::db::sqlite;
        sqlite3* handle = sqlite::nativeHandle(m_host);
        sqlite::installCatalog(handle);
        sqlite::createUser(handle, QStringLiteral("ana"), QStringLiteral("segredo-ana"));
        sqlite::prepareConnection(handle);
        sqlite::logIn(handle, QStringLiteral("ana"), QStringLiteral("segredo-ana"));
        sqlite::exec(handle, QStringLiteral("CREATE TABLE clientes (codigo NUMBER, nome VARCHAR2(40))"));
        sqlite::exec(handle, QStringLiteral("INSERT INTO clientes VALUES (3, 'Carla'), (1, 'Bruno'), (2, 'Ana')"));
        m_db.setAliasName(QStringLiteral("Data_Base"));
        m_db.setHandle(&m_host);
    }
    // The Database wrapper is detached before the connection closes. m_host is reset to an empty
    // QSqlDatabase before removeDatabase, because Qt warns when a connection is removed while a
    // QSqlDatabase still refers to it.
    ~OrderingDatabase()
    {
        m_db.setHandle(nullptr);
        m_host.close();
        m_host = QSqlDatabase();
        QSqlDatabase::removeDatabase(kConnection);
    }

private:
    // A named connection, so the fixture leaves Qt's default connection alone.
    static inline const QString kConnection = QStringLiteral("ordering");
    // Declared first, so it is destroyed last, after the connection to the file inside it has been
    // closed.
    QTemporaryDir m_dir;
    QSqlDatabase m_host;
    platform::db::Database m_db;
};

// Marker comment lines that CliqueTitulo looks for in a statement. The ordering rows expect them
// appended as lines of their own when absent, with the ORDER BY line placed after kOrderBy.
const QString kWhere = QStringLiteral("/* Clausula WHERE */");
const QString kOrderBy = QStringLiteral("/* Clausula ORDER BY */");

} // namespace

// Required for QTest::addColumn<Kind> and QFETCH(Kind, ...) to accept the enum in data rows.
Q_DECLARE_METATYPE(Kind)

namespace {

// Some of the picture is clearly navy (antialiased edges aside).
bool hasNavyInk(const QImage& image)
{
    // Scans every pixel and returns at the first one whose blue is at least 100 while red and
    // green are both at most 40. For example (0, 0, 128) counts, while an antialiased (90, 90,
    // 140) or a disabled grey does not. Returns false only after a full scan with no match.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.blue() >= 100 && c.red() <= 40 && c.green() <= 40)
                return true;
        }
    return false;
}

} // namespace

// Each private slot is a test; a slot named with a _data suffix supplies the rows QFETCH reads in
// the slot of the same name.
class TestFramework : public QObject {
    Q_OBJECT

private slots:
    // One row per base window: caption, size, whether it is fixed (minimum equals maximum),
    // title-bar buttons, key preview and text colour. Global is the only one with white text and
    // no key preview. Print is the only one at 481×199 and the only one without a minimize button.
    void windowSettings_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QSize>("clientSize");
        QTest::addColumn<bool>("fixedSize");
        QTest::addColumn<bool>("minimize");
        QTest::addColumn<bool>("maximize");
        QTest::addColumn<bool>("keyPreview");
        QTest::addColumn<QColor>("fontColor");
        QTest::newRow("global") << Kind::Global << "<Inserir um Título>" << QSize(398, 210) << true << true << true
                                << false << QColor(Qt::white);
        QTest::newRow("single") << Kind::Single << "<Inserir um Título>" << QSize(398, 210) << false << true << false
                                << true << QColor(Qt::black);
        QTest::newRow("consult") << Kind::Consult << "F_Consult_Form5" << QSize(398, 210) << false << true << true
                                 << true << QColor(Qt::black);
        QTest::newRow("print") << Kind::Print << "Relatorio" << QSize(481, 199) << true << false << false << true
                               << QColor(Qt::black);
    }
    void windowSettings()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, caption);
        QFETCH(QSize, clientSize);
        QFETCH(bool, fixedSize);
        QFETCH(bool, minimize);
        QFETCH(bool, maximize);
        QFETCH(bool, keyPreview);
        QFETCH(QColor, fontColor);
        // The scripted seam exists before the window and outlives it, so any dialog the window
        // asks for during the test gets a scripted answer.
        ScriptedDialogs dialogs;
        auto window = makeWindow(kind);
        QVERIFY(showActive(*window));

        QCOMPARE(window->windowTitle(), caption);
        QCOMPARE(window->size(), clientSize);
        // A fixed-size window is detected as minimumSize equal to maximumSize.
        QCOMPARE(window->minimumSize() == window->maximumSize(), fixedSize);
        QCOMPARE(window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint), minimize);
        QCOMPARE(window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint), maximize);
        QCOMPARE(window->keyPreview(), keyPreview);
        QCOMPARE(window->palette().color(QPalette::WindowText), fontColor);
        // A palette of the window's own only where its colours are not the
        // style's: the style caches what it draws under the palette's
        // identity, new in every window that has its own.
        QCOMPARE(window->testAttribute(Qt::WA_SetPalette),
                 fontColor != QApplication::palette().color(QPalette::WindowText));
        QCOMPARE(window->font().family(), QStringLiteral("Liberation Sans"));
        QCOMPARE(window->font().pixelSize(), 11);
        // The distance between the frame's centre and the centre of the available screen area; a
        // Manhattan length of 2 tolerates rounding such as (1, 1).
        const QPoint offCentre = window->frameGeometry().center() - window->screen()->availableGeometry().center();
        QVERIFY2(offCentre.manhattanLength() <= 2, "centred on the screen");

        // The toolbar strip across the top, whatever the window's size.
        auto* panel = window->findChild<QWidget*>(QStringLiteral("Panel_ToolBar"));
        // The strip's layout is 0–5 for Panel_TopToolBar, 5–35 for ToolBar1 and 34–37 for
        // Bevel_Panel, which overlaps the toolbar's last pixel row; together they give the
        // 37-pixel panel height.
        QVERIFY(panel);
        QCOMPARE(panel->geometry(), QRect(0, 0, clientSize.width(), 37));
        QCOMPARE(window->findChild<QWidget*>(QStringLiteral("Panel_TopToolBar"))->geometry(),
                 QRect(0, 0, clientSize.width(), 5));
        // Samples the top-left corner, the top-right corner and a point at y=20 inside ToolBar1
        // near the right edge; all three must be white across the full width.
        const QImage strip = panel->grab().toImage();
        for (const QPoint at : {QPoint(2, 2), QPoint(clientSize.width() - 3, 2), QPoint(clientSize.width() - 3, 20)})
            QCOMPARE(QColor(strip.pixel(at)), QColor(Qt::white));
        QCOMPARE(window->findChild<QWidget*>(QStringLiteral("ToolBar1"))->geometry(),
                 QRect(0, 5, clientSize.width(), 30));
        QCOMPARE(window->findChild<QWidget*>(QStringLiteral("Bevel_Panel"))->geometry(),
                 QRect(0, 34, clientSize.width(), 3));
        // Only resizable windows are stretched. QTRY waits for the layout to catch up, showing
        // that the strip follows the new width.
        if (!fixedSize) {
            window->resize(600, 300);
            QTRY_COMPARE(panel->width(), 600);
        }
    }

    // left is -1 where the control is hidden, and x is then not checked. Print's x values show
    // hidden slots take no space: Visualiza at 0 and Imprime at 65, then Sair at 130 and the
    // 8-wide divider at 195. With both slots shown, Exportar sits at 130, Envia at 195, Sair at
    // 260 and the divider at 325.
    void toolbarButtons_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<bool>("showSlots"); // a derived window showing B_Exportar and B_Envia
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("toolTip");
        QTest::addColumn<bool>("visible");
        // Packs one row's values into QStrings from UTF-8 literals, so accented captions compare
        // correctly.
        auto row = [](const char* label, Kind kind, bool showSlots, const char* name, int left, int width,
                      const char* caption, const char* hint, const char* toolTip, bool visible) {
            QTest::newRow(label) << kind << showSlots << QString::fromUtf8(name) << left << width
                                 << QString::fromUtf8(caption) << QString::fromUtf8(hint)
                                 << QString::fromUtf8(toolTip) << visible;
        };
        // Global's toolbar holds only a 1-pixel separator at x=0.
        row("global spacer", Kind::Global, false, "Panel_Separator_1", 0, 1, "", "", "", true);
        row("single B_Sair", Kind::Single, false, "B_Sair", 1, 65, "&Sair", "Fechar a tela", "Fechar a tela", true);
        row("consult B_Sair", Kind::Consult, false, "B_Sair", 1, 65, "&Sair", "Fechar a janela", "Fechar a janela",
            true);
        // Consult starts at 1: B_Sair spans 1–66, the 8-pixel divider 66–74, then each 65-wide
        // button follows at 74, 139 and 204.
        row("consult divider", Kind::Consult, false, "ToolButton1", 66, 8, "", "", "", true);
        // B_Localiza keeps its hint but shows no tooltip.
        row("consult B_Localiza, hint not shown", Kind::Consult, false, "B_Localiza", 74, 65, "&Localizar",
            "Localiza um registro", "", true);
        row("consult b_detalhe", Kind::Consult, false, "b_detalhe", 139, 65, "&Detalhes",
            "Exibir detalhes do item selecionado", "Exibir detalhes do item selecionado", true);
        row("consult b_imprime", Kind::Consult, false, "b_imprime", 204, 65, "&Imprime",
            "Imprimir os dados da consulta", "Imprimir os dados da consulta", true);
        row("consult b_grafico", Kind::Consult, false, "b_grafico", -1, 65, "&Gráfico",
            "Exibir o gráfico da consulta",
            "Exibir o gráfico da consulta", false);
        row("print B_Visualiza", Kind::Print, false, "B_Visualiza", 0, 65, "&Visualiza",
            "Exibir o relatório em vídeo",
            "Exibir o relatório em vídeo", true);
        row("print B_Imprime", Kind::Print, false, "B_Imprime", 65, 65, "&Imprime", "Imprimir o relatório",
            "Imprimir o relatório", true);
        row("print B_Exportar hidden", Kind::Print, false, "B_Exportar", -1, 65, "E&xportar", "Exportar", "Exportar",
            false);
        row("print B_Envia hidden", Kind::Print, false, "B_Envia", -1, 65, "&Envia", "Enviar E-mail", "Enviar E-mail",
            false);
        row("print B_Sair closes up", Kind::Print, false, "B_Sair", 130, 65, "&Sair", "Fechar a janela",
            "Fechar a janela", true);
        row("print divider closes up", Kind::Print, false, "ToolButton1", 195, 8, "", "", "", true);
        row("print B_Exportar shown", Kind::Print, true, "B_Exportar", 130, 65, "E&xportar", "Exportar", "Exportar",
            true);
        row("print B_Envia shown", Kind::Print, true, "B_Envia", 195, 65, "&Envia", "Enviar E-mail", "Enviar E-mail",
            true);
        row("print B_Sair after the slots", Kind::Print, true, "B_Sair", 260, 65, "&Sair", "Fechar a janela",
            "Fechar a janela", true);
        row("print divider after the slots", Kind::Print, true, "ToolButton1", 325, 8, "", "", "", true);
    }
    void toolbarButtons()
    {
        QFETCH(Kind, kind);
        QFETCH(bool, showSlots);
        QFETCH(QString, name);
        QFETCH(int, left);
        QFETCH(int, width);
        QFETCH(QString, caption);
        QFETCH(QString, hint);
        QFETCH(QString, toolTip);
        QFETCH(bool, visible);
        ScriptedDialogs dialogs;
        auto window = makeWindow(kind);
        // Shown before the window itself is shown, so the toolbar places them at the first show.
        if (showSlots) {
            window->findChild<QWidget*>(QStringLiteral("B_Exportar"))->show();
            window->findChild<QWidget*>(QStringLiteral("B_Envia"))->show();
        }
        QVERIFY(showActive(*window));

        auto* control = window->findChild<QWidget*>(name);
        QVERIFY(control);
        // Every control checked here, spacer and divider included, is a child of ToolBar1.
        QCOMPARE(control->parentWidget()->objectName(), QStringLiteral("ToolBar1"));
        QCOMPARE(control->isVisible(), visible);
        QCOMPARE(control->width(), width);
        QCOMPARE(control->height(), 26);
        // x is compared only for visible controls, matching the -1 placeholders in the rows.
        if (visible)
            QCOMPARE(control->x(), left);
        // The spacer and the divider are not SpeedButtons, so only the geometry checks apply to
        // them.
        if (auto* button = qobject_cast<SpeedButton*>(control)) {
            QCOMPARE(button->text(), caption);
            QCOMPARE(button->hint(), hint);
            QCOMPARE(button->toolTip(), toolTip);
            // Toolbar buttons never take the keyboard focus, so a click leaves the focus where it
            // was.
            QCOMPARE(button->focusPolicy(), Qt::NoFocus);
            QVERIFY(button->font().bold());
            if (visible)
                QVERIFY2(hasNavyInk(button->grab().toImage()), "the caption is navy");
        }
    }

    // Global lacks the Enter rule, so Enter leaves the focus where it is.
    void enterMovesToTheNextTabStop_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<bool>("moves");
        QTest::newRow("single") << Kind::Single << true;
        QTest::newRow("consult") << Kind::Consult << true;
        QTest::newRow("print") << Kind::Print << true;
        QTest::newRow("global has no Enter rule") << Kind::Global << false;
    }
    // Three edits created in order e1, e2, e3, which by Qt's default is also their tab order.
    void enterMovesToTheNextTabStop()
    {
        QFETCH(Kind, kind);
        QFETCH(bool, moves);
        ScriptedDialogs dialogs;
        auto window = makeWindow(kind);
        QLineEdit* edits[] = {addEdit(window.get(), QStringLiteral("e1"), 60),
                              addEdit(window.get(), QStringLiteral("e2"), 84),
                              addEdit(window.get(), QStringLiteral("e3"), 108)};
        QVERIFY(showActive(*window));
        edits[0]->setFocus();
        QTRY_VERIFY(edits[0]->hasFocus());

        for (int i = 0; i < 3; ++i) {
            // Sending to the current focus widget makes each press start wherever the last one
            // left the focus. With the rule, i=0 expects e2, i=1 e3, i=2 e1 (the wrap). Without
            // it, the focus stays on e1 each time.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QLineEdit* expected = moves ? edits[(i + 1) % 3] : edits[0]; // the last wraps to the first
            QVERIFY2(expected->hasFocus(), qPrintable(QApplication::focusWidget()->objectName()));
        }
        // After the wrap the focus is on e1, so keypad Enter should reach e2 under the rule.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter); // the keypad's Enter too
        QVERIFY((moves ? edits[1] : edits[0])->hasFocus());
        // Enter moved the focus and typed nothing into any edit.
        for (QLineEdit* edit : edits)
            QVERIFY(edit->text().isEmpty());
        QVERIFY(window->isVisible()); // no default button, no reject
        // The move happened without a beep.
        QCOMPARE(dialogs.beeps, 0);
    }

    // One reading of "the character a key types" for every control and for
    // the windows' key preview.
    void typedCharacter_data()
    {
        // typed is -1 where the key types no character.
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("typed");
        const auto none = Qt::KeyboardModifiers(Qt::NoModifier);
        const auto ctrl = Qt::KeyboardModifiers(Qt::ControlModifier);
        QTest::newRow("digit") << int(Qt::Key_7) << none << QStringLiteral("7") << int('7');
        QTest::newRow("letter") << int(Qt::Key_A) << Qt::KeyboardModifiers(Qt::ShiftModifier) << QStringLiteral("A")
                                << int('A');
        QTest::newRow("accented") << int(Qt::Key_Atilde) << none << QStringLiteral("ã") << int(u'ã');
        QTest::newRow("keypad digit") << int(Qt::Key_5) << Qt::KeyboardModifiers(Qt::KeypadModifier)
                                      << QStringLiteral("5") << int('5');
        QTest::newRow("backspace") << int(Qt::Key_Backspace) << none << QStringLiteral("\b") << 8;
        // The ctrl+shift+x row has no text yet expects 24, and ctrl+backspace expects 127 with no
        // text, so the result comes from the key and Control as well as from the event's text.
        QTest::newRow("ctrl+backspace") << int(Qt::Key_Backspace) << ctrl << QString() << 127;
        QTest::newRow("alt+backspace") << int(Qt::Key_Backspace) << Qt::KeyboardModifiers(Qt::AltModifier)
                                       << QString() << -1;
        QTest::newRow("ctrl+c") << int(Qt::Key_C) << ctrl << QStringLiteral("\x03") << 3;
        QTest::newRow("ctrl+v") << int(Qt::Key_V) << ctrl << QStringLiteral("\x16") << 22;
        QTest::newRow("ctrl+shift+x") << int(Qt::Key_X) << (ctrl | Qt::ShiftModifier) << QString() << 24;
        // Control with Alt and a text, as an AltGr key arrives, yields the text's character, '@'.
        // Alt with a letter, by contrast, yields none.
        QTest::newRow("altgr") << int(Qt::Key_At) << (ctrl | Qt::AltModifier) << QStringLiteral("@") << int('@');
        QTest::newRow("alt+letter") << int(Qt::Key_V) << Qt::KeyboardModifiers(Qt::AltModifier)
                                    << QStringLiteral("v") << -1;
        // Enter, Esc, Tab and Delete carry text yet count as no typed character.
        QTest::newRow("enter") << int(Qt::Key_Return) << none << QStringLiteral("\r") << -1;
        QTest::newRow("escape") << int(Qt::Key_Escape) << none << QStringLiteral("\x1b") << -1;
        QTest::newRow("tab") << int(Qt::Key_Tab) << none << QStringLiteral("\t") << -1;
        QTest::newRow("delete") << int(Qt::Key_Delete) << none << QStringLiteral("\x7f") << -1;
        QTest::newRow("f3") << int(Qt::Key_F3) << none << QString() << -1;
    }
    void typedCharacter()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QString, text);
        QFETCH(int, typed);
        // A bare press event built from the row, with no widget involved; only the free function's
        // reading is tested.
        const QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QCOMPARE(framework::typedCharacter(press), typed);
    }

    // A window takes the application-wide key filter only while it is
    // visible and previews keys, and its preview works after every show.
    void keyPreviewFilterOnlyWhileVisible()
    {
        // The Enter rule's move from e1 to e2 is the visible sign that the preview filter is
        // active.
        ScriptedDialogs dialogs;
        TF_Single_Form5 window;
        QLineEdit* edits[] = {addEdit(&window, QStringLiteral("e1"), 60), addEdit(&window, QStringLiteral("e2"), 84)};
        QVERIFY(window.keyPreview());
        QVERIFY(!window.previewingKeys()); // created, not shown
        // Two rounds of show and close, to prove the filter comes back after every show and goes
        // away on every hide.
        for (int round = 0; round < 2; ++round) {
            QVERIFY(showActive(window));
            QVERIFY(window.previewingKeys());
            edits[0]->setFocus();
            QTRY_VERIFY(edits[0]->hasFocus());
            QTest::keyClick(edits[0], Qt::Key_Return);
            QVERIFY(edits[1]->hasFocus());
            window.close(); // a modeless window is only hidden
            QVERIFY(!window.previewingKeys());
        }
        QVERIFY(showActive(window));
        // Turning preview off while shown removes the filter at once, and turning it on again
        // restores it without a new show.
        window.setKeyPreview(false);
        QVERIFY(!window.previewingKeys());
        edits[0]->setFocus();
        QTRY_VERIFY(edits[0]->hasFocus());
        QTest::keyClick(edits[0], Qt::Key_Return);
        QVERIFY(edits[0]->hasFocus()); // no preview, no Enter rule
        window.setKeyPreview(true);
        QVERIFY(window.previewingKeys());
        TF_Single_Form5 hidden; // a window that never shows never filters
        QVERIFY(!hidden.previewingKeys());
    }

    // A keyPress handler changes the character a line edit types; keyDown
    // drops a press before any character.
    void keyedLineEditHooks()
    {
        // With "axzc": 'a' is rewritten to 'b' by keyPress, 'x' becomes a null QChar and is
        // dropped, and Key_Z is zeroed by keyDown before any character. Only 'c' passes, giving
        // "bc".
        framework::KeyedLineEdit edit;
        QObject::connect(&edit, &framework::KeyedLineEdit::keyPress, &edit, [](QChar& key) {
            if (key == QLatin1Char('a'))
                key = QLatin1Char('b');
            else if (key == QLatin1Char('x'))
                key = QChar();
        });
        QObject::connect(&edit, &framework::KeyedLineEdit::keyDown, &edit, [](int& key, Qt::KeyboardModifiers) {
            if (key == Qt::Key_Z)
                key = 0;
        });
        QTest::keyClicks(&edit, QStringLiteral("axzc"));
        QCOMPARE(edit.text(), QStringLiteral("bc"));
        // By default the edit refuses input-method text; the AlsoFromInputMethods variant enables
        // it.
        QVERIFY(!edit.testAttribute(Qt::WA_InputMethodEnabled));
        framework::KeyedLineEdit freeText(nullptr, framework::KeyedLineEdit::Characters::AlsoFromInputMethods);
        QVERIFY(freeText.testAttribute(Qt::WA_InputMethodEnabled));
    }

    // A disabled speed button (Localizar with an empty search box) looks
    // disabled: its caption is no longer navy.
    void disabledSpeedButtonLooksDisabled()
    {
        // A plain holder is enough here: no keys are sent, so the test waits only for exposure,
        // not activation.
        QWidget holder;
        auto* button = new SpeedButton(&holder, QStringLiteral("B_Localiza"), QStringLiteral("&Localizar"), QString());
        holder.resize(100, 40);
        holder.show();
        QVERIFY(QTest::qWaitForWindowExposed(&holder));
        const QImage enabled = button->grab().toImage();
        button->setEnabled(false);
        const QImage disabled = button->grab().toImage();
        QVERIFY(hasNavyInk(enabled));
        QVERIFY(!hasNavyInk(disabled));
        // Beyond losing the navy ink, the two renderings must differ at all.
        QVERIFY(enabled != disabled);
    }

    // The combo box shows its focus however the focus came.
    void comboBoxShowsItsFocus()
    {
        // The combo is created before the edit, so it comes first in tab order, yet the test moves
        // the focus only with OtherFocusReason.
        TF_Single_Form5 window;
        auto* combo = new framework::ComboBox(&window);
        combo->addItems({QStringLiteral("(01) EMPRESA UM"), QStringLiteral("(02) EMPRESA DOIS")});
        combo->setGeometry(130, 60, 200, 21);
        QLineEdit* edit = addEdit(&window, QStringLiteral("e1"), 90);
        QVERIFY(showActive(window));
        edit->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(edit->hasFocus());
        const QImage without = combo->grab().toImage();
        // The focus comes by a non-keyboard reason, and the rendering must still differ from the
        // unfocused one grabbed just before.
        combo->setFocus(Qt::OtherFocusReason); // not from the keyboard
        QTRY_VERIFY(combo->hasFocus());
        const QImage with = combo->grab().toImage();
        QVERIFY(with != without);
    }

    void enterInAGridSelectsTheNextColumn_data()
    {
        // hiddenColumn -1 hides nothing. With column 1 hidden, Enter goes from 0 to 2; from the
        // last column it wraps to 0, or to 1 when 0 is hidden.
        QTest::addColumn<int>("startColumn");
        QTest::addColumn<int>("hiddenColumn"); // -1: none
        QTest::addColumn<int>("expectedColumn");
        QTest::newRow("first to second") << 0 << -1 << 1;
        QTest::newRow("middle to last") << 1 << -1 << 2;
        QTest::newRow("last wraps to first") << 2 << -1 << 0;
        QTest::newRow("hidden column skipped") << 0 << 1 << 2;
        QTest::newRow("wrap skips a hidden first column") << 2 << 0 << 1;
    }
    void enterInAGridSelectsTheNextColumn()
    {
        QFETCH(int, startColumn);
        QFETCH(int, hiddenColumn);
        QFETCH(int, expectedColumn);
        ScriptedDialogs dialogs;
        TF_Single_Form5 window;
        // Two rows and three columns; starting in row 1 shows that Enter changes only the column.
        QStandardItemModel model(2, 3);
        auto* grid = new QTableView(&window);
        grid->setGeometry(10, 50, 300, 120);
        grid->setModel(&model);
        if (hiddenColumn >= 0)
            grid->setColumnHidden(hiddenColumn, true);
        // A tab stop after the grid: if Enter moved the focus it would land here, so
        // grid->hasFocus shows Enter stayed inside the grid.
        addEdit(&window, QStringLiteral("after"), 180);
        QVERIFY(showActive(window));
        grid->setFocus();
        grid->setCurrentIndex(model.index(1, startColumn));

        QTest::keyClick(grid, Qt::Key_Return);
        QVERIFY(grid->hasFocus());
        QCOMPARE(grid->currentIndex().column(), expectedColumn);
        QCOMPARE(grid->currentIndex().row(), 1);
    }

    void enterInAMemoBreaksTheLine()
    {
        ScriptedDialogs dialogs;
        TF_Print_Form5 window;
        auto* memo = new QPlainTextEdit(&window);
        memo->setGeometry(10, 50, 200, 80);
        addEdit(&window, QStringLiteral("after"), 140);
        QVERIFY(showActive(window));
        memo->setFocus();
        QTRY_VERIFY(memo->hasFocus());

        QTest::keyClicks(memo, QStringLiteral("ab"));
        QTest::keyClick(memo, Qt::Key_Return);
        QTest::keyClicks(memo, QStringLiteral("c"));
        // "ab", Return, "c" gives "ab\nc", and the focus never leaves the memo.
        QCOMPARE(memo->toPlainText(), QStringLiteral("ab\nc"));
        QVERIFY(memo->hasFocus());
    }

    void escClosesThroughB_Sair()
    {
        ScriptedDialogs dialogs;
        TF_Single_Form5 window;
        QLineEdit* edit = addEdit(&window, QStringLiteral("edtNome"), 60);
        QVERIFY(showActive(window));
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        // Esc reaches closing through the Sair1 action's shortcut, whose caption matches B_Sair's.
        QCOMPARE(window.Sair1->shortcut(), QKeySequence(Qt::Key_Escape));
        QCOMPARE(window.Sair1->text(), QStringLiteral("&Sair"));

        QTest::keyClick(edit, Qt::Key_Escape);
        // The window is only hidden, not destroyed, since it lives on the stack.
        QVERIFY(!window.isVisible());
    }

    void escRunsTheHandlerBoundToB_Sair_data()
    {
        QTest::addColumn<int>("how");
        QTest::addColumn<QString>("call");
        QTest::newRow("overridden handler") << int(OwnExitWindow::How::Override) << "B_SairClick:B_Sair";
        QTest::newRow("another handler bound") << int(OwnExitWindow::How::Rebind) << "Confirmar:B_Sair";
    }
    // Whichever slot is wired to B_Sair, Esc runs it exactly once with B_Sair as the sender, and
    // nothing else closes the window.
    void escRunsTheHandlerBoundToB_Sair()
    {
        QFETCH(int, how);
        QFETCH(QString, call);
        ScriptedDialogs dialogs;
        OwnExitWindow window{OwnExitWindow::How(how)};
        QVERIFY(showActive(window));
        window.edit->setFocus();
        QTRY_VERIFY(window.edit->hasFocus());

        QTest::keyClick(window.edit, Qt::Key_Escape);
        QCOMPARE(window.calls, QStringList{call});
        QVERIFY(window.isVisible());
    }

    void escDoesNothing_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::newRow("report window") << Kind::Print;
        QTest::newRow("root window") << Kind::Global;
    }
    // Esc is sent both to the focused edit and to the window itself; neither the report window nor
    // the root window closes.
    void escDoesNothing()
    {
        QFETCH(Kind, kind);
        ScriptedDialogs dialogs;
        auto window = makeWindow(kind);
        QLineEdit* edit = addEdit(window.get(), QStringLiteral("edtNome"), 60);
        QVERIFY(showActive(*window));
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());

        QTest::keyClick(edit, Qt::Key_Escape);
        QTest::keyClick(window.get(), Qt::Key_Escape);
        QVERIFY(window->isVisible());
    }

    void showHandlerRunsOnEveryShow()
    {
        ScriptedDialogs dialogs;
        ShowCountingWindow window;
        QCOMPARE(window.shows, 0);
        QVERIFY(showActive(window));
        QCOMPARE(window.shows, 1);
        window.hide();
        QVERIFY(showActive(window));
        QCOMPARE(window.shows, 2);
    }

    // --- field exits -------------------------------------------------------

    void exitRunsWhenTheFocusMovesWithinTheWindow()
    {
        // Only e1 has an exit check; e2 is unbound.
        ScriptedDialogs dialogs;
        TF_Single_Form5 window;
        QLineEdit* e1 = addEdit(&window, QStringLiteral("e1"), 60);
        QLineEdit* e2 = addEdit(&window, QStringLiteral("e2"), 84);
        QStringList exits;
        window.bindExit(e1, [&](QObject* sender) { exits << sender->objectName(); });
        QVERIFY(showActive(window));
        e1->setFocus();
        QTRY_VERIFY(e1->hasFocus());
        QVERIFY(exits.isEmpty());

        // Another window takes the focus and gives it back: no exit.
        QWidget other;
        // Small and at the origin, so it is unlikely to cover the test window.
        other.setGeometry(0, 0, 100, 50);
        QVERIFY(showActive(other));
        QVERIFY(showActive(window));
        QTRY_VERIFY(e1->hasFocus());
        QVERIFY(exits.isEmpty());

        // A click moves the focus inside the window, so e1's check runs once with e1 as the
        // sender.
        QTest::mouseClick(e2, Qt::LeftButton);
        QVERIFY(e2->hasFocus());
        QCOMPARE(exits, QStringList{QStringLiteral("e1")});

        // An unbound field leaves silently; the window taking the focus is an
        // exit of the bound one.
        e1->setFocus();
        // The window is active and e2 had no check, so moving to e1 logged nothing. Clearing the
        // active control while e1 holds it counts as e1's exit and adds the second "e1".
        window.setActiveControl(nullptr);
        QCOMPARE(window.activeControl(), nullptr);
        QCOMPARE(exits, QStringList({QStringLiteral("e1"), QStringLiteral("e1")}));
    }

    void exitThatMovesTheFocusBackStartsNoOtherExit()
    {
        // e1's check sends the focus back to e1. The test shows e2, briefly focused by Enter, does
        // not then run its own exit, so the log stays ["e1"].
        ScriptedDialogs dialogs;
        TF_Single_Form5 window;
        QLineEdit* e1 = addEdit(&window, QStringLiteral("e1"), 60);
        QLineEdit* e2 = addEdit(&window, QStringLiteral("e2"), 84);
        QStringList exits;
        window.bindExit(e1, [&](QObject*) {
            exits << QStringLiteral("e1");
            e1->setFocus(); // the check sends the user back
        });
        window.bindExit(e2, [&](QObject*) { exits << QStringLiteral("e2"); });
        QVERIFY(showActive(window));
        e1->setFocus();
        QTRY_VERIFY(e1->hasFocus());

        QTest::keyClick(e1, Qt::Key_Return);
        QVERIFY(e1->hasFocus());
        QCOMPARE(exits, QStringList{QStringLiteral("e1")});
    }

    void containerExitRunsWhenTheFocusLeavesIt()
    {
        ScriptedDialogs dialogs;
        TF_Single_Form5 window;
        auto* panel = new QFrame(&window);
        panel->setObjectName(QStringLiteral("Panel_Datas"));
        panel->setGeometry(0, 50, 300, 60);
        QLineEdit* inner1 = addEdit(panel, QStringLiteral("inner1"), 5);
        QLineEdit* inner2 = addEdit(panel, QStringLiteral("inner2"), 30);
        QLineEdit* outside = addEdit(&window, QStringLiteral("outside"), 120);
        QStringList exits;
        auto record = [&](QObject* sender) { exits << sender->objectName(); };
        // Both the container and a field inside it are bound to the same recorder, which logs the
        // sender's name.
        window.bindExit(panel, record);
        window.bindExit(inner2, record);
        QVERIFY(showActive(window));
        inner1->setFocus();
        QTRY_VERIFY(inner1->hasFocus());

        // Moving between two fields of the same panel leaves the panel's check silent, and inner1
        // has no check of its own.
        QTest::keyClick(inner1, Qt::Key_Return);
        QVERIFY(inner2->hasFocus());
        QVERIFY(exits.isEmpty());
        QTest::keyClick(inner2, Qt::Key_Return);
        QVERIFY(outside->hasFocus());
        // Leaving inner2 for a field outside the panel runs the innermost check first, inner2,
        // then the container's, Panel_Datas.
        QCOMPARE(exits, QStringList({QStringLiteral("inner2"), QStringLiteral("Panel_Datas")}));
    }

    // --- the report toolbar's guard -----------------------------------------

    void exitCheckRunsBeforeTheButtonsWork_data()
    {
        // The two print rows share one handler, which must see the button that was actually
        // clicked.
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("button");
        QTest::newRow("preview") << Kind::Print << "B_Visualiza";
        QTest::newRow("print: the shared handler sees B_Imprime") << Kind::Print << "B_Imprime";
        QTest::newRow("locate") << Kind::Consult << "B_Localiza";
    }
    void exitCheckRunsBeforeTheButtonsWork()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, button);
        ScriptedDialogs dialogs;
        Application app;
        ErrorLog errors(app);
        // recorder and field point into the window object, not into the unique_ptr, so they stay
        // valid after the move.
        std::unique_ptr<framework::Form> window;
        Recorder* recorder = nullptr;
        QLineEdit* field = nullptr;
        if (kind == Kind::Print) {
            auto report = std::make_unique<ReportWindow>();
            recorder = &report->recorder;
            field = report->edtCodigo;
            window = std::move(report);
        } else {
            auto consult = std::make_unique<ConsultWindow>();
            recorder = &consult->recorder;
            field = consult->edtCodigo;
            window = std::move(consult);
        }
        QVERIFY(showActive(*window));
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());

        // The toolbar buttons take no focus, so the click leaves edtCodigo focused; its check must
        // still run before the button's work.
        QTest::mouseClick(window->findChild<QWidget*>(button), Qt::LeftButton);
        // The exit comes first, then the run, named after the button pressed.
        QCOMPARE(recorder->log, QStringList({QStringLiteral("exit:edtCodigo"), QStringLiteral("run:") + button}));
        // After the click the window has no active control, so the same field's check will not run
        // again for this exit.
        QCOMPARE(window->activeControl(), nullptr);
        QVERIFY(errors.errors.isEmpty());
    }

    void exitCheckErrorDoesNotStopTheClick_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QStringList>("reported");
        QTest::newRow("database error") << false << QStringList{QStringLiteral("ORA-01722: invalid number")};
        QTest::newRow("silent abort") << true << QStringList{};
    }
    void exitCheckErrorDoesNotStopTheClick()
    {
        QFETCH(bool, silent);
        QFETCH(QStringList, reported);
        ScriptedDialogs dialogs;
        Application app;
        ErrorLog errors(app);
        ReportWindow window;
        // The check throws a database error. In the silent row it calls Abort first, and that row
        // expects nothing reported.
        window.recorder.onExit = [silent] {
            if (silent)
                platform::ui::Abort();
            throw platform::db::DbError(QStringLiteral("ORA-01722: invalid number"));
        };
        QVERIFY(showActive(window));
        window.edtCodigo->setFocus();
        QTRY_VERIFY(window.edtCodigo->hasFocus());

        QTest::mouseClick(window.B_Visualiza, Qt::LeftButton);
        // Even when the check fails, the preview still runs after it.
        QCOMPARE(window.recorder.log,
                 QStringList({QStringLiteral("exit:edtCodigo"), QStringLiteral("run:B_Visualiza")}));
        QCOMPARE(errors.errors, reported);
    }

    void clickDuringARunIsDropped_data()
    {
        // Three ways to click while a run is under way: a direct click inside the handler, a
        // queued click reached by processing events, and a click on the other report button.
        QTest::addColumn<int>("route");
        QTest::newRow("click inside the handler") << 0;
        QTest::newRow("queued click reached through event processing") << 1;
        QTest::newRow("print clicked during the preview") << 2;
    }
    void clickDuringARunIsDropped()
    {
        QFETCH(int, route);
        ScriptedDialogs dialogs;
        Application app;
        ErrorLog errors(app);
        ReportWindow window;
        int runs = 0;
        // runs counts every entry. Only the first re-enters the buttons, so a click that got
        // through would add a second "run:" entry and return without recursing further.
        window.recorder.onRun = [&](QObject*) {
            if (++runs > 1)
                return;
            if (route == 0) {
                QTest::mouseClick(window.B_Visualiza, Qt::LeftButton);
            } else if (route == 1) {
                QMetaObject::invokeMethod(window.B_Visualiza, &QAbstractButton::click, Qt::QueuedConnection);
                QCoreApplication::processEvents();
            } else {
                QTest::mouseClick(window.B_Imprime, Qt::LeftButton);
            }
        };
        QVERIFY(showActive(window));

        QTest::mouseClick(window.B_Visualiza, Qt::LeftButton);
        QCOMPARE(window.recorder.runs(), QStringList{QStringLiteral("run:B_Visualiza")});
        QVERIFY(errors.errors.isEmpty());
        // The dropped click shows no message and reaches no error handler.
        QVERIFY(dialogs.messages.isEmpty());

        // Once the run has ended, the next click works.
        QTest::mouseClick(window.B_Imprime, Qt::LeftButton);
        QCOMPARE(window.recorder.runs(),
                 QStringList({QStringLiteral("run:B_Visualiza"), QStringLiteral("run:B_Imprime")}));
    }

    void runThatFailsLeavesTheWindowUsable_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QStringList>("reported");
        QTest::newRow("database error")
            << false << QStringList{QStringLiteral("ORA-00942: table or view does not exist")};
        QTest::newRow("silent abort after a validation message") << true << QStringList{};
    }
    void runThatFailsLeavesTheWindowUsable()
    {
        QFETCH(bool, silent);
        QFETCH(QStringList, reported);
        ScriptedDialogs dialogs;
        Application app;
        ErrorLog errors(app);
        ReportWindow window;
        int runs = 0;
        // Only the first run fails; the second click counts as run 2 and does nothing, proving the
        // window accepts clicks after a failure.
        window.recorder.onRun = [&](QObject*) {
            if (++runs > 1)
                return;
            if (silent)
                platform::ui::Abort();
            throw platform::db::DbError(QStringLiteral("ORA-00942: table or view does not exist"));
        };
        QVERIFY(showActive(window));

        QTest::mouseClick(window.B_Visualiza, Qt::LeftButton);
        QCOMPARE(errors.errors, reported);
        QTest::mouseClick(window.B_Visualiza, Qt::LeftButton);
        QCOMPARE(runs, 2);
        QVERIFY(window.isVisible());
    }

    void acceleratorsClickTheButtons_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("run"); // empty: the window closes
        QTest::newRow("Alt+V") << int(Qt::Key_V) << "run:B_Visualiza";
        QTest::newRow("Alt+I") << int(Qt::Key_I) << "run:B_Imprime";
        QTest::newRow("Alt+S") << int(Qt::Key_S) << "";
    }
    void acceleratorsClickTheButtons()
    {
        QFETCH(int, key);
        QFETCH(QString, run);
        ScriptedDialogs dialogs;
        Application app;
        ErrorLog errors(app);
        ReportWindow window;
        QVERIFY(showActive(window));
        // edtNome has no exit check, so only the button's own work shows up in the log.
        window.edtNome->setFocus();
        QTRY_VERIFY(window.edtNome->hasFocus());

        QTest::keyClick(window.edtNome, Qt::Key(key), Qt::AltModifier);
        if (run.isEmpty()) {
            QTRY_VERIFY(!window.isVisible());
        } else {
            QTRY_COMPARE(window.recorder.runs(), QStringList{run});
        }
        // The Alt letter clicked a button and typed nothing into the focused field.
        QVERIFY(window.edtNome->text().isEmpty());
    }

    void configureOpensThePrinterDialogThroughTheSeam()
    {
        // The seam refuses the printer dialog, so neither path below goes on to print.
        CountingDialogs dialogs;
        dialogs.printDialogAccepts = false;
        TF_Print_Form5 window;
        // The configure handler asks the seam once; a direct Execute on PrintDialog1 goes through
        // the same seam, returns the refusal and counts as the second request.
        window.B_ConfiguraClick(&window);
        QCOMPARE(dialogs.printDialogs, 1);
        QVERIFY(!window.PrintDialog1->Execute(&window));
        QCOMPARE(dialogs.printDialogs, 2);
    }

    // --- the translator -----------------------------------------------------

    void reportWindowsFollowTheDispatcher_data()
    {
        // Languages are set in list order; the rows treat 1 as Portuguese, 2 as Spanish and 3 as
        // English. The last row goes through Spanish and English and back to 1.
        QTest::addColumn<QList<int>>("switches");
        QTest::addColumn<QStringList>("captions"); // B_Visualiza, B_Imprime, B_Envia, B_Sair
        QTest::addColumn<QStringList>("hints");
        QTest::addColumn<QString>("windowCaption");
        QTest::addColumn<QString>("yes"); // a message dialog label
        QTest::newRow("Spanish") << QList<int>{2} << QStringList{"&Ver", "&Imprime", "&Envia", "&Salir"}
                                 << QStringList{"Vea el informe en video", "Imprimir el informe", "Enviar correo",
                                                "Cierre la ventana"}
                                 << "Reporte" << QString::fromUtf8("&Sí");
        QTest::newRow("English") << QList<int>{3} << QStringList{"&View", "&Print", "&Send", "E&xit"}
                                 << QStringList{"View the report on video", "Print the report", "Send E-mail",
                                                "Close the window"}
                                 << "Report" << "&Yes";
        QTest::newRow("and back to Portuguese")
            << QList<int>{2, 3, 1} << QStringList{"&Visualiza", "&Imprime", "&Envia", "&Sair"}
            << QStringList{QString::fromUtf8("Exibir o relatório em vídeo"),
                           QString::fromUtf8("Imprimir o relatório"),
                           "Enviar E-mail", "Fechar a janela"}
            << "Relatorio" << "&Yes";
    }
    void reportWindowsFollowTheDispatcher()
    {
        QFETCH(QList<int>, switches);
        QFETCH(QStringList, captions);
        QFETCH(QStringList, hints);
        QFETCH(QString, windowCaption);
        QFETCH(QString, yes);
        ScriptedDialogs dialogs;
        Application app;
        // adopt hands ownership to the application and returns the raw pointer for use in the
        // test.
        auto* dataModule = app.adopt(std::make_unique<TDataModule_Library>());
        TF_Print_Form5 plain;
        ReportWindow derived;
        // Only plain is made active; derived needs only to exist and be shown while the language
        // changes.
        QVERIFY(showActive(plain));
        derived.show();
        // A report window attaches its translator to the data module's main dispatcher at
        // creation.
        QCOMPARE(plain.siLang_F_Print_Form5->dispatcher(), dataModule->siLangDispatcher_Main);

        for (int language : switches)
            dataModule->siLangDispatcher_Main->setActiveLanguage(language);
        // Created after the switches, so it must take the current language at construction rather
        // than by a change signal.
        TF_Print_Form5 openedLater; // takes the dispatcher's language at creation

        const QStringList buttons{"B_Visualiza", "B_Imprime", "B_Envia", "B_Sair"};
        // The same captions are checked on a window shown before the switch, a derived report
        // window and one made afterwards.
        for (TF_Print_Form5* window : {&plain, static_cast<TF_Print_Form5*>(&derived), &openedLater}) {
            for (int i = 0; i < buttons.size(); ++i) {
                auto* button = window->findChild<SpeedButton*>(buttons.at(i));
                QCOMPARE(button->text(), captions.at(i));
                QCOMPARE(button->hint(), hints.at(i));
                QCOMPARE(button->toolTip(), hints.at(i));
            }
            // B_Exportar keeps its Portuguese caption and hint in every language.
            QCOMPARE(window->B_Exportar->text(), QStringLiteral("E&xportar"));
            QCOMPARE(window->B_Exportar->hint(), QStringLiteral("Exportar"));
            QCOMPARE(window->siLang_F_Print_Form5->text(QStringLiteral("yes")), yes);
        }
        QCOMPARE(plain.windowTitle(), windowCaption);
        QCOMPARE(openedLater.windowTitle(), windowCaption);
        // The derived window's own title is not overwritten by the translated base caption.
        QCOMPARE(derived.windowTitle(), QString::fromUtf8("Relatório de teste"));
    }

    // Message dialogs speak the dispatcher's language: the translator's
    // labels in Spanish and English; in Portuguese the Portuguese captions
    // and Qt's own buttons, in its Portuguese translation, which also speaks
    // in Qt's dialogs.
    void messageDialogsSpeakTheLanguage_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("qtCancel"); // Qt's own text, as its dialogs show it
        QTest::newRow("Portuguese") << 1 << "Aviso" << QStringList{"&Não", "&Sim"} << "Cancelar";
        QTest::newRow("Spanish") << 2 << "Advertencia" << QStringList{"&No", "&Sí"} << "Cancelar";
        QTest::newRow("English") << 3 << "Warning" << QStringList{"&No", "&Yes"} << "Cancel";
    }
    void messageDialogsSpeakTheLanguage()
    {
        QFETCH(int, language);
        QFETCH(QString, title);
        QFETCH(QStringList, buttons);
        QFETCH(QString, qtCancel);
        {
            Application app;
            auto* dataModule = app.adopt(std::make_unique<TDataModule_Library>());
            // Starts from a language other than the one under test, so the setActiveLanguage below
            // is a real change.
            dataModule->siLangDispatcher_Main->setActiveLanguage(language == 1 ? 2 : 1); // from another language
            TF_Print_Form5 window;
            dataModule->siLangDispatcher_Main->setActiveLanguage(language);
            // Qt's own strings follow the language, checked through the QPlatformTheme context in
            // which Qt's dialogs look up "Cancel".
            QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), qtCancel);

            QString shownTitle;
            QStringList shownButtons;
            QTimer poll;
            // message blocks in a modal loop, so a 10 ms timer finds the QMessageBox once it is
            // the active modal widget, records its title and button texts, stops itself and
            // presses No.
            QObject::connect(&poll, &QTimer::timeout, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box)
                    return;
                poll.stop();
                shownTitle = box->windowTitle();
                for (QAbstractButton* button : box->buttons())
                    shownButtons << button->text();
                box->button(QMessageBox::No)->click();
            });
            poll.start(10);
            const auto answer = platform::ui::dialogs().message(
                platform::ui::MessageType::Warning, QStringLiteral("Texto"),
                {platform::ui::DialogButton::Yes, platform::ui::DialogButton::No}, &window);
            QCOMPARE(answer, platform::ui::DialogButton::No);
            QCOMPARE(shownTitle, title);
            // Sorted, so the comparison does not depend on how the box lays out its buttons.
            shownButtons.sort();
            QCOMPARE(shownButtons, buttons);
        }
        // The library gone, the host's Qt speaks as before.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
        // Once the library is gone, no translated message labels remain.
        QVERIFY(platform::ui::messageLabels().isEmpty());
    }

    void translatedAcceleratorWorks()
    {
        ScriptedDialogs dialogs;
        Application app;
        auto* dataModule = app.adopt(std::make_unique<TDataModule_Library>());
        dataModule->siLangDispatcher_Main->setActiveLanguage(3);
        ReportWindow window;
        QVERIFY(showActive(window));
        // English gives B_Sair the caption "E&xit", moving the accelerator from S to X.
        QCOMPARE(window.B_Sair->text(), QStringLiteral("E&xit"));

        // Alt+X sent to the window itself closes it through the translated accelerator.
        QTest::keyClick(&window, Qt::Key_X, Qt::AltModifier);
        QTRY_VERIFY(!window.isVisible());
    }

    void withoutTheDataModuleTheWindowStaysInPortuguese()
    {
        ScriptedDialogs dialogs;
        Application app;
        TF_Print_Form5 window;
        // With no data module adopted, there is no dispatcher to attach to, so the window keeps
        // its Portuguese texts and the three language names.
        QCOMPARE(window.siLang_F_Print_Form5->dispatcher(), nullptr);
        QCOMPARE(window.B_Visualiza->text(), QStringLiteral("&Visualiza"));
        QCOMPARE(window.siLang_F_Print_Form5->languageNames(),
                 QStringList({"Portuguese", "Spanish", "English"}));
    }

    void unknownLanguageKeepsTheTexts()
    {
        QWidget window;
        auto* label = new QLabel(&window);
        label->setObjectName(QStringLiteral("lblNome"));
        platform::ui::Translator translator(&window, {"Portuguese", "Spanish", "English"});
        translator.addProperty(QStringLiteral("lblNome"), "text", {"Nome", "Nombre", "Name"});

        // 2 sets "Nombre". 0 and 4 fall outside the three languages, numbered from 1, and leave
        // the text and the active language unchanged. 3 then gives "Name", leaving 3 as the active
        // language.
        const QList<std::pair<int, QString>> steps{{2, "Nombre"}, {0, "Nombre"}, {4, "Nombre"}, {3, "Name"}};
        for (const auto& [language, expected] : steps) {
            translator.setActiveLanguage(language);
            QCOMPARE(label->text(), expected);
        }
        QCOMPARE(translator.activeLanguage(), 3);
    }

    void translatorRefusesBadEntries_data()
    {
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QStringList>("texts");
        // The first three rows name properties the translator refuses whatever the texts; the last
        // names an accepted property with only two texts for three languages.
        QTest::newRow("statement") << QByteArray("SQL") << QStringList{"a", "b", "c"};
        QTest::newRow("data field") << QByteArray("DataField") << QStringList{"a", "b", "c"};
        QTest::newRow("file name, Qt spelling") << QByteArray("fileName") << QStringList{"a", "b", "c"};
        QTest::newRow("one text short") << QByteArray("text") << QStringList{"a", "b"};
    }
    void translatorRefusesBadEntries()
    {
        QFETCH(QByteArray, property);
        QFETCH(QStringList, texts);
        QWidget window;
        auto* label = new QLabel(QStringLiteral("original"), &window);
        label->setObjectName(QStringLiteral("lblNome"));
        platform::ui::Translator translator(&window, {"Portuguese", "Spanish", "English"});

        // The refused entry must not be registered, so switching to language 2 leaves the label's
        // original text.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 translator.addProperty(QStringLiteral("lblNome"), property, texts));
        translator.setActiveLanguage(2);
        QCOMPARE(label->text(), QStringLiteral("original"));
    }

    // --- ordering by a clicked column title ----------------------------------

    void cliqueTituloOrdersByTheColumn_data()
    {
        QTest::addColumn<QStringList>("statement");
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("firstNome");
        // Starting from a two-line statement, the first ordering appends kWhere, kOrderBy and a
        // quoted ORDER BY line. A second click on the same title changes nothing, and a different
        // title replaces only the ORDER BY line. Ordering by nome brings Ana first; by codigo,
        // Bruno.
        const QStringList plain{"select codigo, nome", "from clientes"};
        QTest::newRow("first ordering adds both markers")
            << plain << QStringList{"nome"} << (plain + QStringList{kWhere, kOrderBy, "ORDER BY \"nome\""}) << "Ana";
        QTest::newRow("same title twice")
            << plain << QStringList{"nome", "nome"} << (plain + QStringList{kWhere, kOrderBy, "ORDER BY \"nome\""})
            << "Ana";
        QTest::newRow("another title replaces the order")
            << plain << QStringList{"nome", "codigo"}
            << (plain + QStringList{kWhere, kOrderBy, "ORDER BY \"codigo\""}) << "Bruno";
        // A statement that already has both markers keeps its WHERE line; only the line after
        // kOrderBy is replaced.
        const QStringList filtered{"select codigo, nome", "from clientes", kWhere, "where codigo > 1", kOrderBy,
                                   "order by codigo desc"};
        QTest::newRow("filterable statement keeps its condition")
            << filtered << QStringList{"nome"}
            << QStringList{"select codigo, nome", "from clientes", kWhere, "where codigo > 1", kOrderBy,
                           "ORDER BY \"nome\""}
            << "Ana";
        // kOrderBy on the first line does not count as the marker, so the markers and the ORDER BY
        // are appended as if it were absent.
        const QStringList markerFirst{"select codigo, nome " + kOrderBy, "from clientes"};
        QTest::newRow("a marker on the first line does not count")
            << markerFirst << QStringList{"codigo"}
            << (markerFirst + QStringList{kWhere, kOrderBy, "ORDER BY \"codigo\""}) << "Bruno";
        // A double quote inside the column name is doubled inside the quoted identifier, so o
        // "nome" becomes "o ""nome""".
        const QStringList quoted{"select codigo, nome as \"o \"\"nome\"\"\"", "from clientes"};
        QTest::newRow("double quote in the field name")
            << quoted << QStringList{"o \"nome\""}
            << (quoted + QStringList{kWhere, kOrderBy, "ORDER BY \"o \"\"nome\"\"\""}) << "Ana";
    }
    void cliqueTituloOrdersByTheColumn()
    {
        QFETCH(QStringList, statement);
        QFETCH(QStringList, clicks);
        QFETCH(QStringList, expected);
        QFETCH(QString, firstNome);
        ScriptedDialogs dialogs;
        // The fixture must exist before the Query, which reaches the database through the
        // Data_Base alias.
        OrderingDatabase database;
        TF_Consult_Form5 window;
        platform::db::Query query;
        query.setSql(statement);
        // The query is open before any click, so each click reorders a statement that is already
        // running.
        query.open();

        for (const QString& field : clicks)
            window.CliqueTitulo({field, &query});
        QCOMPARE(query.sql(), expected);
        QVERIFY(query.active());
        // field(1) is nome, so firstNome shows which row the new ordering brought first.
        QCOMPARE(query.field(1).asString(), firstNome);
        // No override cursor is left behind after the clicks.
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    void cliqueTituloErrorReachesTheCaller()
    {
        ScriptedDialogs dialogs;
        OrderingDatabase database;
        TF_Consult_Form5 window;
        platform::db::Query query;
        // The table named here does not exist, and the query was never opened.
        query.setSql({"select codigo, nome", "from clientes_antigos"});

        // The database error reaches the caller instead of being handled inside CliqueTitulo.
        QVERIFY_THROWS_EXCEPTION(platform::db::DbError, window.CliqueTitulo({QStringLiteral("nome"), &query}));
        // The statement has already been rewritten when the error comes, while the query stays
        // inactive and the override cursor is cleared.
        QCOMPARE(query.sql(), QStringList({"select codigo, nome", "from clientes_antigos", kWhere, kOrderBy,
                                           "ORDER BY \"nome\""}));
        QVERIFY(!query.active());
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }
};

// QTEST_MAIN builds the application and runs every private slot. The .moc include is needed
// because a Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestFramework)
#include "tst_framework.moc"
