// The VEN111 window on a fresh demo host database, in process: what it shows
// at first, the company's mode, the lookups and exit checks per mode and
// user permission, the team field's keys, the run's checks, the preview and
// the print, and the entry point's clock check. Windows are shown and active
// (offscreen platform); keys and clicks are real events; the shared lookup
// dialog is answered inside its modal loop.

#include "common/host_fixture.h"
#include "common/pdf_tools.h"
#include "common/scripted_dialogs.h"
#include "data/datamodule_library.h"
#include "data/tarco.h"
#include "framework/numedit.h"
#include "framework/toolbar.h"
#include "framework/u_preview.h"
#include "host/library.h"
#include "lookup/pesquisa_global5.h"
#include "lookup/query_model.h"
#include "platform/core/datetime.h"
#include "platform/core/variant.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/report/page.h"
#include "platform/report/report.h"
#include "platform/report/widgets/report_viewer.h"
#include "platform/ui/application.h"
#include "reports/ven111/u_rcomissoes_faturamento_liquidacao.h"

#include <QCalendarWidget>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTableView>
#include <QToolButton>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

using Window = TF_RComissoesFaturamentoLiquidacao;

namespace {

// The full text the window shows when it refuses an agent code. It is compared whole against the
// recorded messages, so any change in wording fails every test that expects a refusal.
const QString kAgentWarning =
    QStringLiteral("Representante Inválido! Não Cadastrado no Sistema ou não pertence a esta equipe!");
// The warning the modal entry point must show, as a Warning, when the local clock and the server
// clock are further apart than its limit; modalCallChecksTheServerClock compares it whole.
const QString kClockWarning = QStringLiteral("Data/hora do servidor é muito diferente do computador local.");
// Holds a %1 that the test fills with the field's text as shown, slashes included. For example,
// typing "31022024" gives "31/02/2024" in the message.
const QString kImpossibleDate = QStringLiteral("\"%1\" não é uma data válida! Informe uma data existente (dd/mm/aaaa).");
// Expected when the field holds only part of a date. For example, typing "0102" leaves "01/02/"
// and produces this message instead of a date.
const QString kIncompleteDate = QStringLiteral("Data incompleta! Informe dia, mês e ano (dd/mm/aaaa).");

// Fragments that tell the lookup statements apart.
const QString kTeamLookup = QStringLiteral("tarco_ven.equipe_venda_usuario eu");
// String::contains compares literally, so the two spaces before FROM and the quoted alias must
// match the statement exactly. Only the lookup that lists every region contains this fragment.
const QString kAllRegionsLookup = QStringLiteral("NOME \"Nome\"  FROM TARCO_FIN.REGIAO_VENDA");
// Only the region lookup limited to the user's own regions joins this table alias, which sets it
// apart from kAllRegionsLookup.
const QString kOwnRegionsLookup = QStringLiteral("tarco_fin.regiao_usuario ru");
// The padding spaces are part of the fragment. It marks the agent lookup whether the lookup is
// opened by button or by F3.
const QString kAgentLookup = QStringLiteral("R.NOME_FANTASIA        \"Nome Fantasia\"");

// Returns false if the window is not active before qWaitForWindowActive's default timeout runs
// out. Callers only warn on false, so a test goes on and fails later at its own checks.
[[nodiscard]] bool showActive(QWidget& window)
{
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

// Runs `act` inside the modal loop of the window `shown` names, once that
// window is up; never, when it does not show before this goes out of scope.
class InModalLoop {
public:
    // The timer is a member of this object. Destroying the object stops a pending timeout, so
    // `act` never runs once the caller's scope has ended. A 0 ms start fires on the next pass of
    // whatever event loop is running, which is the modal loop that the caller's trigger enters.
    InModalLoop(std::function<QWidget*()> shown, std::function<void()> act)
    {
        m_timer.setSingleShot(true);
        // The lambda captures `this` and the timer is a member, so the object cannot be copied or
        // moved. Each test keeps it as a local that lives until the trigger returns.
        QObject::connect(&m_timer, &QTimer::timeout, [this, shown = std::move(shown), act = std::move(act)] {
            QWidget* window = shown();
            // The 0 ms timer is re-armed instead of waited on, so the check repeats on every pass
            // of the event loop until `shown()` gives a visible widget. After that `act` runs once
            // and the timer is not started again.
            if (!window || !window->isVisible()) {
                m_timer.start(0); // events processed while the window is built: not yet
                return;
            }
            act();
        });
        m_timer.start(0);
    }

private:
    QTimer m_timer;
};

// What the shared lookup dialog showed when it opened.
struct LookupSeen {
    // Stays false when the dialog never became visible inside the loop. That is how
    // agentLookupNeedsARegionNumber detects that no lookup opened.
    bool opened = false;
    // The SQL text of the dialog's query when it opened. The tests check it for the fragments
    // above to tell which lookup ran.
    QString statement;
    QStringList codes; // the first column, as text, in the grid's order
    // Starts at -1 so that "never opened" is distinct from an agent field that reads 0 when the
    // lookup opens.
    double agentWhenOpened = -1;
};

// Fetches every pending batch before counting. Without the loop, rowCount could cover only the
// rows loaded so far, and the code lists would come up short.
QStringList firstColumn(lookup::LookupDialog& dialog)
{
    lookup::QueryModel* model = dialog.DataSource1;
    while (model->canFetchMore(QModelIndex()))
        model->fetchMore(QModelIndex());
    QStringList codes;
    for (int row = 0; row < model->rowCount(); ++row)
        codes << platform::varToStr(model->value(row, 0));
    return codes;
}

// Sorts by numeric value, not by text, so {"10", "2", "1"} becomes {"1", "2", "10"}. Text that is
// not a number reads as 0 and sorts first. Because of this, the tests never depend on the grid's
// own row order.
QStringList sorted(QStringList list)
{
    std::sort(list.begin(), list.end(), [](const QString& a, const QString& b) {
        return a.toDouble() < b.toDouble();
    });
    return list;
}

// A print dialog that prints to a PDF file.
class PrintToFileDialogs : public ScriptedDialogs {
public:
    // The printer's output file, set each time the print dialog is asked for. The window then
    // prints to this PDF instead of to a device.
    QString file;
    // Counts every request for the print dialog, so a test can prove the run asked exactly once.
    int printDialogs = 0;
    // Counts the request, points the printer at `file`, and then accepts or cancels as the
    // inherited printDialogAccepts says. When it cancels, the file is never written.
    bool printDialog(QPrinter& printer, QWidget*) override
    {
        ++printDialogs;
        printer.setOutputFileName(file);
        return printDialogAccepts;
    }
};

// What a preview showed while it was open.
struct PreviewSeen {
    // Set only when the preview window became visible inside its modal loop.
    bool opened = false;
    // True when the viewer stopped being busy within the 60 s wait. False means the other fields
    // may hold a layout that was not finished.
    bool laidOut = false;
    // Lets a test check that the preview is parented to the report window.
    QWidget* parent = nullptr;
    int pages = 0;
    // The texts placed on page 1. They are empty when the report has no first page.
    QStringList firstPageTexts;
    // True when page 1 holds at least one image item with a non-null image.
    bool logo = false;
};

} // namespace

// QtTest calls initTestCase once, then init and cleanup around every test function and every data
// row, then cleanupTestCase. The members below carry state across those calls.
class TestVen111Window : public QObject {
    Q_OBJECT

private:
    // Owns the demo host database and the session. It is created in initTestCase and destroyed
    // last in cleanupTestCase.
    std::unique_ptr<HostFixture> m_host;
    // Records every message the window shows. init replaces it for each test, and the print tests
    // swap in a PrintToFileDialogs.
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    QStringList m_errors; // what reached the application's error handling
    // The earliest and latest entry dates in the agent account table. Used as a period, they cover
    // every entry in the table.
    QDate m_firstEntry, m_lastEntry;

    // The data module's database object. logIn and the test-case setup change which host
    // connection it points at.
    platform::db::Database& database() { return *DataModule_Library->Database1; }

    // The host's session as `user`, with `company` current.
    void logIn(const QString& user, double company)
    {
        // The handle is detached before the host disconnects, so the data module never points at a
        // closed connection. It is attached again only after the new session is up.
        database().setHandle(nullptr);
        m_host->disconnect();
        m_host->connect(user);
        database().setHandle(&m_host->db);
        // The company is set after the reconnect, so it belongs to the new user's session.
        DataModule_Library->SetEmpresa(company);
    }

    // Every test window is owned by a unique_ptr and is destroyed when the test function returns.
    std::unique_ptr<Window> shownWindow()
    {
        auto window = std::make_unique<Window>();
        if (!showActive(*window))
            qWarning("the VEN111 window did not become active");
        return window;
    }

    // Chooses the company in the combo as the user does.
    static void chooseCompany(Window& window, double company)
    {
        // Steps through the entries one by one with setCurrentIndex, which fires the combo's
        // index-change signals as a user's choice would. It stops at the first entry whose company
        // code matches.
        for (int i = 0; i < window.cmbEmpresa->count(); ++i) {
            window.cmbEmpresa->setCurrentIndex(i);
            if (window.codigoEmpresa() == company)
                return;
        }
        QFAIL("company not listed");
    }

    // Answers the next lookup: records it, then picks the row whose first
    // column reads `pick` (none: cancels).
    static LookupSeen answerLookup(Window& window, const QString& pick, const std::function<void()>& trigger)
    {
        LookupSeen seen;
        // Watches the shared global that holds the lookup dialog. The answer runs once that dialog
        // is visible inside its own modal loop, which is how the trigger's call can return.
        InModalLoop answer([] { return F_PesquisaGlobal5; }, [&] {
            TF_PesquisaGlobal5& dialog = *F_PesquisaGlobal5;
            seen.opened = dialog.isVisible();
            seen.statement = dialog.Query->sqlText();
            seen.codes = firstColumn(dialog);
            // Records the agent field at the moment the lookup opens.
            // teamLookupRunsThePendingAgentCheckFirst uses it to show that the agent exit check
            // ran before the lookup.
            seen.agentWhenOpened = double(window.edtRep->value());
            // An exact text match. An empty `pick`, or one not listed, gives -1, and the dialog is
            // cancelled.
            const qsizetype row = seen.codes.indexOf(pick);
            if (row >= 0) {
                // Selects the row's first cell in the grid and then clicks OK, the same steps a
                // user takes to choose a row.
                dialog.DBGrid1->setCurrentIndex(dialog.DBGrid1->model()->index(int(row), 0));
                QTest::mouseClick(dialog.B_OK, Qt::LeftButton);
            }
            // Rejecting the dialog ends its modal loop whenever OK did not close it, so the
            // trigger always returns.
            if (dialog.isVisible())
                dialog.reject();
        });
        // `answer` is armed before the trigger opens the dialog. If no dialog shows, `answer` is
        // destroyed when this function returns, and `seen` keeps its defaults.
        trigger();
        return seen;
    }

    // Types into a field the way the user does: enter it, replace its text,
    // leave it with Tab.
    static void typeAndLeave(QLineEdit* field, const QString& text)
    {
        // Focuses the field with the tab reason, as a user entering it would. Select-all followed
        // by Delete clears the old text before typing, and Tab then runs the field's exit check.
        field->setFocus(Qt::TabFocusReason);
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Tab);
    }

    static void setPeriod(Window& window, const QDate& from, const QDate& to)
    {
        // An invalid QDate becomes nullopt, which leaves the field empty. A valid date is set at
        // midnight, so it holds a whole day.
        auto toDate = [](const QDate& d) {
            return d.isValid() ? std::optional<platform::TDateTime>(platform::toTDateTime(QDateTime(d, QTime(0, 0))))
                               : std::nullopt;
        };
        window.edtDataFatIni->setDate(toDate(from));
        window.edtDataFatFim->setDate(toDate(to));
    }

    // Clicks a report button; a preview that opens is recorded and closed.
    PreviewSeen clickReportButton(QAbstractButton* button)
    {
        // The recorder is armed before the click. If the run never opens a preview, it is
        // destroyed on return and `opened` stays false.
        PreviewSeen seen;
        InModalLoop inPreview([] { return F_Preview; }, [&] {
            TF_Preview* preview = F_Preview;
            seen.opened = true;
            seen.parent = preview->parentWidget();
            platform::report::ReportViewer* viewer = preview->ppViewer1;
            // Closed in any case, so a failing check never leaves the test waiting.
            seen.laidOut = QTest::qWaitFor([viewer] { return !viewer->isBusy(); }, 60000);
            seen.pages = viewer->pageCount();
            // Pages are numbered from 1 here. A null first page leaves firstPageTexts empty and
            // logo false.
            if (const platform::report::PagePtr page = viewer->report()->page(1)) {
                seen.firstPageTexts = page->texts();
                for (const platform::report::PageItem& item : page->items)
                    seen.logo = seen.logo
                        || (item.kind == platform::report::PageItem::Kind::Image && !item.image.isNull());
            }
            QTest::mouseClick(preview->B_Sair, Qt::LeftButton);
        });
        // The click starts the run. A preview that opens runs modally until the recorder closes it
        // with its exit button.
        QTest::mouseClick(button, Qt::LeftButton);
        return seen;
    }

    // Only the texts, in the order they were shown. Each message's type is checked separately
    // where it matters.
    QStringList messageTexts() const
    {
        QStringList texts;
        for (const auto& shown : m_dialogs->messages)
            texts << shown.text;
        return texts;
    }

private slots:
    // The order matters. The host connects first, StartUp creates the shared lookup dialog and the
    // data module, and the exception hook is installed before any window can raise an error.
    void initTestCase()
    {
        m_host = std::make_unique<HostFixture>();
        m_host->connect();
        library::StartUp(); // the shared lookup dialog and the data module, as the plug-in has them
        // Every exception that reaches the application's handler is recorded by its what() text.
        // Tests assert that this list is empty, or that it holds one specific conversion error.
        platform::ui::Application::instance()->setOnException(
            [this](QObject*, const std::exception& e) { m_errors << QString::fromUtf8(e.what()); });
        database().setHandle(&m_host->db);
        // substr(…, 1, 10) keeps the date part of the stored value in the yyyy-mm-dd form that
        // Qt::ISODate reads. An empty table gives an invalid date, and the QVERIFY stops the run.
        m_firstEntry = QDate::fromString(
            m_host->scalar(QStringLiteral("SELECT substr(min(data), 1, 10) FROM tarco_fin__conta_corrente_agente"))
                .toString(),
            Qt::ISODate);
        m_lastEntry = QDate::fromString(
            m_host->scalar(QStringLiteral("SELECT substr(max(data), 1, 10) FROM tarco_fin__conta_corrente_agente"))
                .toString(),
            Qt::ISODate);
        QVERIFY(m_firstEntry.isValid() && m_lastEntry.isValid());
    }

    // Teardown runs in the reverse order of setup: detach the handle, shut the library down, then
    // destroy the host fixture that owns the connection.
    void cleanupTestCase()
    {
        database().setHandle(nullptr);
        library::LibExit();
        m_host.reset();
    }

    // Some tests replace LocalClock and the session, so each test starts from the real local
    // clock, user ADMIN, company 1, no errors and a fresh recorder.
    void init()
    {
        m_errors.clear();
        m_dialogs = std::make_unique<ScriptedDialogs>();
        Window::LocalClock = [] { return platform::nowLocal(); };
        logIn(QStringLiteral("ADMIN"), 1);
    }

    // Fails a test that leaves a preview open, since F_Preview stays set while a preview exists.
    void cleanup()
    {
        m_dialogs.reset();
        QCOMPARE(F_Preview, nullptr);
    }

    // ---- What the window shows -------------------------------------------

    void showsTheSessionsCompanyAndTodaysDates_data()
    {
        // Each row gives a session, whether its company is listed in the combo, the company that
        // ends up current, and the mode and region flag the window reads for it.
        QTest::addColumn<QString>("user");
        QTest::addColumn<double>("sessionCompany");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<double>("currentCompany");
        QTest::addColumn<QString>("filtro");
        QTest::addColumn<double>("visualizarRegioes");
        QTest::newRow("team company") << "ADMIN" << 1.0 << true << 1.0 << "E" << 1.0;
        QTest::newRow("region company") << "VENDAS" << 2.0 << true << 2.0 << "R" << 0.0;
        QTest::newRow("lower-case r") << "SUPERVISOR" << 3.0 << true << 3.0 << "r" << 2.0;
        // Not among GERENTE's companies: the combo shows none, the first of
        // his list (by RAZAO_SOCIAL, so company 2) is current.
        QTest::newRow("company not permitted") << "GERENTE" << 1.0 << false << 2.0 << "R" << 0.0;
        QTest::newRow("no employee row") << "CONSULTA" << 3.0 << true << 3.0 << "r" << 0.0;
    }
    // Checks what a freshly shown window holds before any input: the company, the mode values,
    // today's server date in both date fields, the "all" codes, and focus on the company combo.
    void showsTheSessionsCompanyAndTodaysDates()
    {
        QFETCH(QString, user);
        QFETCH(double, sessionCompany);
        QFETCH(bool, listed);
        QFETCH(double, currentCompany);
        QFETCH(QString, filtro);
        QFETCH(double, visualizarRegioes);
        logIn(user, sessionCompany);
        const auto window = shownWindow();

        // A company that is not listed leaves the combo at index -1 with empty text. The two
        // checks together tie `listed` to both.
        QCOMPARE(window->cmbEmpresa->currentIndex() >= 0, listed);
        QCOMPARE(window->cmbEmpresa->currentText().isEmpty(), !listed);
        const QString name =
            m_host->scalar(QStringLiteral("SELECT razao_social FROM tarco_fis__empresa WHERE codigo_empresa = %1")
                               .arg(sessionCompany))
                .toString();
        // Uses contains rather than an equality check, so only the company's name has to appear in
        // the combo's text.
        if (listed)
            QVERIFY2(window->cmbEmpresa->currentText().contains(name), qPrintable(window->cmbEmpresa->currentText()));
        QCOMPARE(window->codigoEmpresa(), currentCompany);
        QCOMPARE(window->filtroDigitacaoPedido(), filtro);
        QCOMPARE(window->visualizarRegioes(), visualizarRegioes);

        // The expected dates come from the server clock, not the workstation clock.
        const QString today = platform::dateToStr(DataHoraServidor());
        QCOMPARE(window->edtDataFatIni->text(), today);
        QCOMPARE(window->edtDataFatFim->text(), today);
        QCOMPARE(window->edtEquipeVenda->text(), QStringLiteral("0"));
        QCOMPARE(window->lnlEquipeVenda->text(), QStringLiteral("< Todas >"));
        QCOMPARE(window->edtRep->text(), QStringLiteral("0"));
        QCOMPARE(window->lblRep->text(), QStringLiteral("< Todos >"));
        QCOMPARE(window->focusWidget(), window->cmbEmpresa); // first in tab order
        QVERIFY(m_dialogs->messages.isEmpty());
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(QLatin1Char('\n'))));
    }

    // Five presses of Return cycle through all five filters and land back on the company combo.
    // This shows that Return moves focus the way Tab does and wraps at the end of the tab order.
    void enterMovesThroughTheFiltersInTabOrder()
    {
        const auto window = shownWindow();
        QStringList visited;
        for (int i = 0; i < 5; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            visited << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(visited, (QStringList{"edtEquipeVenda", "edtRep", "edtDataFatIni", "edtDataFatFim", "cmbEmpresa"}));
    }

    // ---- Sales team or region ----------------------------------------------

    void teamFieldCheck_data()
    {
        // `focusBack` true means the exit check keeps focus in the team field. False means focus
        // moves on to the agent field.
        QTest::addColumn<QString>("user");
        QTest::addColumn<double>("company");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");  // after the check
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("focusBack");
        QTest::newRow("blank reads 0") << "ADMIN" << 1.0 << "   " << "0" << "< Todas >" << false;
        QTest::newRow("team found") << "ADMIN" << 1.0 << "10" << "10" << "EQUIPE FOOD SERVICE" << false;
        QTest::newRow("team unknown") << "ADMIN" << 1.0 << "99" << "99" << "" << true;
        QTest::newRow("team not the user's") << "VENDAS" << 1.0 << "2" << "2" << "" << true;
        QTest::newRow("lower-case r is team mode") << "ADMIN" << 3.0 << "2" << "2" << "EQUIPE ATACADO" << false;
        QTest::newRow("any region (flag 1)") << "ADMIN" << 2.0 << "3" << "3" << "REGIÃO NORDESTE" << false;
        // In region mode with flag 1, an unknown region clears the label but lets focus move on,
        // unlike the team and own-region refusals.
        QTest::newRow("unknown region, flag 1: focus stays") << "ADMIN" << 2.0 << "9" << "9" << "" << false;
        QTest::newRow("flag 2 reads any region") << "SUPERVISOR" << 2.0 << "1" << "1" << "REGIÃO SUL" << false;
        QTest::newRow("own region (flag 0)") << "VENDAS" << 2.0 << "2" << "2" << "REGIÃO SUDESTE" << false;
        QTest::newRow("region not the user's") << "VENDAS" << 2.0 << "3" << "3" << "" << true;
        QTest::newRow("null flag reads 0") << "GERENTE" << 2.0 << "2" << "2" << "" << true;
        QTest::newRow("null flag, own region") << "GERENTE" << 2.0 << "4" << "4" << "REGIÃO CENTRO-OESTE" << false;
        // The quotes are read as part of the value, not as part of the statement. Nothing is
        // found, so the code is refused like any unknown one.
        QTest::newRow("quotes stay a value") << "ADMIN" << 1.0 << "1' or '1'='1" << "1' or '1'='1" << "" << true;
    }
    void teamFieldCheck()
    {
        QFETCH(QString, user);
        QFETCH(double, company);
        QFETCH(QString, typed);
        QFETCH(QString, text);
        QFETCH(QString, label);
        QFETCH(bool, focusBack);
        logIn(user, company);
        const auto window = shownWindow();
        window->edtEquipeVenda->setFocus();
        window->edtEquipeVenda->setText(typed); // blanks cannot be typed, only pasted
        // Tab is what runs the exit check being tested.
        QTest::keyClick(window->edtEquipeVenda, Qt::Key_Tab);

        QCOMPARE(window->edtEquipeVenda->text(), text);
        QCOMPARE(window->lnlEquipeVenda->text(), label);
        QCOMPARE(window->focusWidget(), focusBack ? static_cast<QWidget*>(window->edtEquipeVenda)
                                                  : static_cast<QWidget*>(window->edtRep));
        QVERIFY(m_dialogs->messages.isEmpty()); // a code not found says nothing
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(QLatin1Char('\n'))));
    }

    // Switching to company 2 turns on region mode but does not run the team check again. The old
    // team label stays until the field is left once more.
    void changingTheCompanyLeavesTheFieldsAlone()
    {
        const auto window = shownWindow();
        typeAndLeave(window->edtEquipeVenda, QStringLiteral("10"));
        QCOMPARE(window->lnlEquipeVenda->text(), QStringLiteral("EQUIPE FOOD SERVICE"));
        chooseCompany(*window, 2);
        QCOMPARE(window->filtroDigitacaoPedido(), QStringLiteral("R"));
        QCOMPARE(window->edtEquipeVenda->text(), QStringLiteral("10"));
        QCOMPARE(window->lnlEquipeVenda->text(), QStringLiteral("EQUIPE FOOD SERVICE"));
        // Left again, the code is read as a region number now.
        window->edtEquipeVenda->setFocus();
        // Leaving the field re-reads "10" as a region number. No region has that number, so the
        // label clears.
        QTest::keyClick(window->edtEquipeVenda, Qt::Key_Tab);
        QCOMPARE(window->lnlEquipeVenda->text(), QString());
    }

    void teamFieldTakesOnlyDigitsAndBackspace_data()
    {
        // Each row is a list of real key events. `text` is what the field holds afterwards.
        QTest::addColumn<QTestEventList>("keys");
        QTest::addColumn<QString>("text");
        QTestEventList digits;
        digits.addKeyClicks(QStringLiteral("1024"));
        QTest::newRow("digits") << digits << "1024";
        QTestEventList others;
        others.addKeyClicks(QStringLiteral("a1-2.3, /x'4"));
        others.addKeyClick('!', Qt::ShiftModifier);
        // From "a1-2.3, /x'4" followed by Shift+!, only the digits survive: "1234".
        QTest::newRow("letters and punctuation") << others << "1234";
        QTestEventList backspace;
        backspace.addKeyClicks(QStringLiteral("123"));
        backspace.addKeyClick(Qt::Key_Backspace);
        QTest::newRow("backspace") << backspace << "12";
        QTestEventList wordBack; // the character 127, not a digit: dropped
        wordBack.addKeyClicks(QStringLiteral("12"));
        wordBack.addKeyClick(Qt::Key_Backspace, Qt::ControlModifier);
        QTest::newRow("Ctrl+Backspace") << wordBack << "12";
        QTestEventList paste;
        paste.addKeyClicks(QStringLiteral("12"));
        paste.addKeyClick(Qt::Key_V, Qt::ControlModifier);
        QTest::newRow("Ctrl+V") << paste << "12";
        QTestEventList cut;
        cut.addKeyClicks(QStringLiteral("12"));
        cut.addKeyClick(Qt::Key_A, Qt::ControlModifier);
        cut.addKeyClick(Qt::Key_X, Qt::ControlModifier);
        QTest::newRow("Ctrl+A, Ctrl+X") << cut << "12";
        QTestEventList editing;
        editing.addKeyClicks(QStringLiteral("123"));
        editing.addKeyClick(Qt::Key_Home);
        editing.addKeyClick(Qt::Key_Delete);
        // Home and Delete still edit the text: "123" loses its first digit and becomes "23".
        QTest::newRow("keys without a character") << editing << "23";
    }
    void teamFieldTakesOnlyDigitsAndBackspace()
    {
        QFETCH(QTestEventList, keys);
        QFETCH(QString, text);
        // The clipboard holds "99", so a Ctrl+V or Ctrl+X that got through would show up in the
        // text. The expected "12" rows show that neither shortcut changes the text.
        QGuiApplication::clipboard()->setText(QStringLiteral("99"));
        const auto window = shownWindow();
        window->edtEquipeVenda->setFocus();
        window->edtEquipeVenda->clear();
        keys.simulate(window->edtEquipeVenda);
        QCOMPARE(window->edtEquipeVenda->text(), text);
        // The context menu's paste is no typing: it is not filtered.
        window->edtEquipeVenda->clear();
        QGuiApplication::clipboard()->setText(QStringLiteral("a'1"));
        // paste() is called directly, with no key event. The rows above show that only key events
        // are filtered, so "a'1" goes in as it is.
        window->edtEquipeVenda->paste();
        QCOMPARE(window->edtEquipeVenda->text(), QStringLiteral("a'1"));
    }

    void lookupsFollowModeAndPermission_data()
    {
        // Each row names the fragment the lookup statement must contain, the codes it must list,
        // the row to pick, and the label expected afterwards.
        QTest::addColumn<QString>("user");
        QTest::addColumn<double>("company");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QString>("pick");
        QTest::addColumn<QString>("label");
        QTest::newRow("teams") << "ADMIN" << 1.0 << kTeamLookup << QStringList{"1", "2", "10"} << "2"
                               << "EQUIPE ATACADO";
        QTest::newRow("the user's teams") << "VENDAS" << 1.0 << kTeamLookup << QStringList{"1", "10"} << "10"
                                          << "EQUIPE FOOD SERVICE";
        QTest::newRow("lower-case r") << "ADMIN" << 3.0 << kTeamLookup << QStringList{"1", "2", "10"} << "1"
                                      << "EQUIPE VAREJO";
        QTest::newRow("all regions (flag 1)") << "ADMIN" << 2.0 << kAllRegionsLookup
                                              << QStringList{"1", "2", "3", "4"} << "4" << "REGIÃO CENTRO-OESTE";
        QTest::newRow("own regions (flag 0)") << "VENDAS" << 2.0 << kOwnRegionsLookup << QStringList{"1", "2"}
                                              << "2" << "REGIÃO SUDESTE";
        QTest::newRow("own regions (flag 2)") << "SUPERVISOR" << 2.0 << kOwnRegionsLookup << QStringList{"3"}
                                              << "3" << "REGIÃO NORDESTE";
        // GERENTE has a null region flag and sees only his own regions. An empty pick cancels, so
        // the label stays "< Todas >".
        QTest::newRow("own regions (null flag)") << "GERENTE" << 2.0 << kOwnRegionsLookup << QStringList{"1", "4"}
                                                 << "" << "< Todas >";
    }
    void lookupsFollowModeAndPermission()
    {
        QFETCH(QString, user);
        QFETCH(double, company);
        QFETCH(QString, statement);
        QFETCH(QStringList, codes);
        QFETCH(QString, pick);
        QFETCH(QString, label);
        // The session starts in company 1 and the row's company is then chosen in the combo. This
        // shows that the lookup follows the combo, not the session.
        logIn(user, 1); // the company is chosen in the combo
        const auto window = shownWindow();
        chooseCompany(*window, company);

        // SpeedButton1 opens the lookup for the team or region field.
        const LookupSeen seen = answerLookup(*window, pick, [&] { window->SpeedButton1->click(); });
        QVERIFY(seen.opened);
        QVERIFY2(seen.statement.contains(statement), qPrintable(seen.statement));
        QCOMPARE(sorted(seen.codes), codes);
        // A cancelled lookup leaves the field at its initial "0".
        QCOMPARE(window->edtEquipeVenda->text(), pick.isEmpty() ? QStringLiteral("0") : pick);
        QCOMPARE(window->lnlEquipeVenda->text(), label);
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(QLatin1Char('\n'))));
    }

    void f3OpensTheFieldsLookup_data()
    {
        QTest::addColumn<QString>("field");
        // The modifiers are stored as an int, so the column can carry any combination of
        // Qt::KeyboardModifiers.
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("statement");
        QTest::newRow("team field") << "edtEquipeVenda" << int(Qt::NoModifier) << kTeamLookup;
        QTest::newRow("team field, Shift") << "edtEquipeVenda" << int(Qt::ShiftModifier) << kTeamLookup;
        QTest::newRow("team field, Ctrl") << "edtEquipeVenda" << int(Qt::ControlModifier) << kTeamLookup;
        QTest::newRow("agent field") << "edtRep" << int(Qt::NoModifier) << kAgentLookup;
        QTest::newRow("agent field, Alt") << "edtRep" << int(Qt::AltModifier) << kAgentLookup;
    }
    void f3OpensTheFieldsLookup()
    {
        QFETCH(QString, field);
        QFETCH(int, modifiers);
        QFETCH(QString, statement);
        const auto window = shownWindow();
        // findChild searches by object name, so the data rows name each field exactly as the
        // window does.
        auto* edit = window->findChild<QWidget*>(field);
        edit->setFocus();
        const LookupSeen seen = answerLookup(*window, QString(), [&] {
            QTest::keyClick(edit, Qt::Key_F3, Qt::KeyboardModifiers(modifiers));
        });
        QVERIFY(seen.opened);
        QVERIFY2(seen.statement.contains(statement), qPrintable(seen.statement));
        QCOMPARE(window->edtEquipeVenda->text(), QStringLiteral("0")); // cancelled: nothing changes
        QCOMPARE(window->edtRep->text(), QStringLiteral("0"));
    }

    // The agent field holds 999 and has not been left. Clicking the team button moves focus away,
    // so the agent exit check refuses 999 and resets the field to 0, and only then does the lookup
    // open.
    void teamLookupRunsThePendingAgentCheckFirst()
    {
        const auto window = shownWindow();
        window->edtRep->setFocus();
        window->edtRep->setValue(999);
        const LookupSeen seen = answerLookup(*window, QString(), [&] { window->SpeedButton1->click(); });
        QCOMPARE(messageTexts(), QStringList{kAgentWarning});
        QCOMPARE(seen.agentWhenOpened, 0.0);
    }

    // ---- Agent --------------------------------------------------------------

    void agentLookupFollowsModeTeamAndPermission_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<double>("company");
        QTest::addColumn<QString>("team");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QString>("pick");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("refused");
        // QString::contains with an empty string is always true, so an empty condition checks
        // nothing.
        QTest::addColumn<QString>("condition"); // empty: not looked at
        const QStringList everyAgent{"10", "20", "30", "40", "100", "101", "102", "103", "104", "105"};
        QTest::newRow("every team") << "ADMIN" << 1.0 << "0" << everyAgent << "30"
                                    << "Helena Martins Representações Ltda" << false << "";
        QTest::newRow("one team") << "ADMIN" << 1.0 << "10" << QStringList{"10", "102", "105"} << "102"
                                  << "Ana Santos Representações Ltda" << false << "";
        QTest::newRow("a user who sees only himself") << "REPRES" << 1.0 << "0" << QStringList{"40"} << "40"
                                                      << "Paulo Roberto Dias Representações Ltda" << false << "";
        // The quote in the team code is doubled in the SQL literal: "1'0" becomes '1''0'. The
        // filter then matches no team, and the list is empty.
        QTest::newRow("a quote in the team code") << "ADMIN" << 1.0 << "1'0" << QStringList{} << "" << "< Todos >"
                                                  << false
                                                  << "DECODE('1''0', '0', EV.CODIGO_EQUIPE_VENDA, '1''0')";
        QTest::newRow("every region (flag 1)") << "ADMIN" << 2.0 << "0" << everyAgent << "20"
                                               << "Rogério Antunes Representações Ltda" << false << "";
        // A region number is placed unquoted in the DECODE. An empty pick cancels the lookup.
        QTest::newRow("one region (flag 1)") << "ADMIN" << 2.0 << "2" << QStringList{"10", "40", "101", "105"} << ""
                                             << "< Todos >" << false
                                             << "DECODE(2, 0, RV.SEQUENCIAL_REGIAO_VENDA, 2)";
        QTest::newRow("own regions (flag 0)") << "VENDAS" << 2.0 << "0"
                                              << QStringList{"10", "30", "40", "100", "101", "104", "105"} << "10"
                                              << "Carlos Menezes Representações Ltda" << false << "";
        QTest::newRow("one own region") << "VENDAS" << 2.0 << "1" << QStringList{"10", "30", "100", "104"} << "30"
                                        << "" << true << ""; // listed, but no order of his in company 2
    }
    void agentLookupFollowsModeTeamAndPermission()
    {
        QFETCH(QString, user);
        QFETCH(double, company);
        QFETCH(QString, team);
        QFETCH(QStringList, codes);
        QFETCH(QString, pick);
        QFETCH(QString, label);
        QFETCH(bool, refused);
        QFETCH(QString, condition);
        logIn(user, company);
        const auto window = shownWindow();
        // setText does not leave the field, so no team check runs. The agent lookup reads the raw
        // text as it stands.
        window->edtEquipeVenda->setText(team);

        const LookupSeen seen = answerLookup(*window, pick, [&] { window->B_Agente->click(); });
        QVERIFY(seen.opened);
        QVERIFY2(seen.statement.contains(kAgentLookup), qPrintable(seen.statement));
        QVERIFY2(seen.statement.contains(condition), qPrintable(seen.statement));
        QCOMPARE(sorted(seen.codes), codes);
        QCOMPARE(window->lblRep->text(), label);
        // A refused pick, or a cancelled lookup, leaves the agent code at 0.
        QCOMPARE(double(window->edtRep->value()), refused || pick.isEmpty() ? 0.0 : pick.toDouble());
        QCOMPARE(messageTexts(), refused ? QStringList{kAgentWarning} : QStringList{});
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(QLatin1Char('\n'))));
    }

    // A code a lookup puts into the field the user is in is selected whole,
    // so the next code typed replaces it instead of being appended.
    void pickedCodeIsSelected_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("pick");
        QTest::newRow("team") << "edtEquipeVenda" << "SpeedButton1" << "10";
        QTest::newRow("agent") << "edtRep" << "B_Agente" << "30";
    }
    // With focus in the field, a picked code is both the field's text and its selection, and focus
    // returns to the field. Typing "7" then replaces "10" or "30" with "7".
    void pickedCodeIsSelected()
    {
        QFETCH(QString, field);
        QFETCH(QString, button);
        QFETCH(QString, pick);
        const auto window = shownWindow();
        auto* edit = window->findChild<QLineEdit*>(field);
        edit->setFocus();
        // Waits until focus has actually arrived. Otherwise the lookup would open with focus still
        // elsewhere.
        QTRY_VERIFY(edit->hasFocus());
        const LookupSeen seen =
            answerLookup(*window, pick, [&] { window->findChild<QAbstractButton*>(button)->click(); });
        QVERIFY(seen.opened);
        QCOMPARE(edit->text(), pick);
        QCOMPARE(edit->selectedText(), pick);
        QCOMPARE(window->focusWidget(), edit); // the window's focus, back once the lookup closed
        QTest::keyClicks(edit, QStringLiteral("7"));
        QCOMPARE(edit->text(), QStringLiteral("7"));
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(QLatin1Char('\n'))));
    }

    // In region mode the team text is converted to a number before the agent lookup is built. "x"
    // fails that conversion, the error reaches the application's handler, and no dialog opens.
    void agentLookupNeedsARegionNumber()
    {
        logIn(QStringLiteral("ADMIN"), 2);
        const auto window = shownWindow();
        window->edtEquipeVenda->setText(QStringLiteral("x"));
        const LookupSeen seen = answerLookup(*window, QString(), [&] { window->B_Agente->click(); });
        QVERIFY(!seen.opened);
        QCOMPARE(m_errors, QStringList{QStringLiteral("'x' is not a valid floating point value")});
    }

    void agentFieldCheck_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<double>("company");
        QTest::addColumn<QString>("team");
        QTest::addColumn<QString>("agent");
        // An empty label marks a refused agent, which the test expects to reset to 0 and to warn
        // about.
        QTest::addColumn<QString>("label"); // empty: refused
        const QString helena = QStringLiteral("Helena Martins Representações Ltda");
        const QString carlos = QStringLiteral("Carlos Menezes Representações Ltda");
        const QString rogerio = QStringLiteral("Rogério Antunes Representações Ltda");
        QTest::newRow("0 is every agent") << "ADMIN" << 1.0 << "0" << "0" << "< Todos >";
        QTest::newRow("agent with orders") << "ADMIN" << 1.0 << "0" << "30" << helena;
        QTest::newRow("no orders in the company") << "ADMIN" << 3.0 << "0" << "30" << "";
        QTest::newRow("unknown agent") << "ADMIN" << 1.0 << "0" << "999" << "";
        QTest::newRow("member of the user's team") << "VENDAS" << 1.0 << "0" << "10" << carlos;
        QTest::newRow("outside the user's teams") << "VENDAS" << 1.0 << "0" << "20" << "";
        // Not in team '10', but his orders were taken for a team of the user.
        QTest::newRow("order for the user's team") << "VENDAS" << 1.0 << "10" << "100"
                                                   << "Elisa Gonçalves Representações Ltda";
        QTest::newRow("not in the chosen team") << "VENDAS" << 1.0 << "10" << "104" << "";
        QTest::newRow("any region (flag 1)") << "ADMIN" << 2.0 << "0" << "20" << rogerio;
        // Region 4 is chosen, yet agent 20 is still accepted. The agent check does not filter on
        // the region.
        QTest::newRow("the region plays no part") << "ADMIN" << 2.0 << "4" << "20" << rogerio;
        QTest::newRow("own region (flag 0)") << "VENDAS" << 2.0 << "0" << "10" << carlos;
        QTest::newRow("region not the user's") << "VENDAS" << 2.0 << "0" << "20" << "";
        QTest::newRow("flag 2 accepts nobody") << "SUPERVISOR" << 2.0 << "0" << "20" << "";
        // With a null region flag, even agent 101, one of the listed agents, is refused.
        QTest::newRow("null flag accepts nobody") << "GERENTE" << 2.0 << "0" << "101" << "";
    }
    void agentFieldCheck()
    {
        QFETCH(QString, user);
        QFETCH(double, company);
        QFETCH(QString, team);
        QFETCH(QString, agent);
        QFETCH(QString, label);
        logIn(user, company);
        const auto window = shownWindow();
        window->edtEquipeVenda->setText(team);
        // Typing and leaving with Tab runs the agent exit check.
        typeAndLeave(window->edtRep, agent);

        const bool refused = label.isEmpty();
        QCOMPARE(window->lblRep->text(), label);
        QCOMPARE(double(window->edtRep->value()), refused ? 0.0 : agent.toDouble());
        // A refused agent keeps focus in its field. An accepted one moves focus on to the start
        // date.
        QCOMPARE(window->focusWidget(), refused ? static_cast<QWidget*>(window->edtRep)
                                                : static_cast<QWidget*>(window->edtDataFatIni));
        QCOMPARE(messageTexts(), refused ? QStringList{kAgentWarning} : QStringList{});
        if (refused)
            QCOMPARE(m_dialogs->messages.first().type, platform::ui::MessageType::Warning);
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(QLatin1Char('\n'))));
    }

    // ---- Date fields --------------------------------------------------------

    // A text that is no date is never replaced: it is told, and the focus
    // stays in the field with the caret where the user goes on.
    void dateFieldsHoldWholeDaysOrNothing_data()
    {
        QTest::addColumn<QString>("typed");
        // An invalid QDate means the field must hold no date.
        QTest::addColumn<QDate>("date"); // invalid: none
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message"); // empty: none, and the focus moves on
        QTest::newRow("a date") << "01022024" << QDate(2024, 2, 1) << "01/02/2024" << "";
        QTest::newRow("nothing") << "" << QDate() << "" << "";
        QTest::newRow("impossible date is told") << "31022024" << QDate() << "31/02/2024" << kImpossibleDate;
        QTest::newRow("incomplete date is told") << "0102" << QDate() << "01/02/" << kIncompleteDate;
    }
    void dateFieldsHoldWholeDaysOrNothing()
    {
        QFETCH(QString, typed);
        QFETCH(QDate, date);
        QFETCH(QString, text);
        QFETCH(QString, message);
        const auto window = shownWindow();
        // A known date gives the field text, so entering the field has something to select.
        setPeriod(*window, QDate(2024, 3, 15), QDate(2024, 3, 15));
        window->edtDataFatIni->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents(); // the field selects its text once entered
        QVERIFY(window->edtDataFatIni->hasSelectedText());
        // Delete removes the selected text before the row's keys are typed.
        QTest::keyClick(window->edtDataFatIni, Qt::Key_Delete);
        QTest::keyClicks(window->edtDataFatIni, typed);
        QTest::keyClick(window->edtDataFatIni, Qt::Key_Tab);

        const std::optional<platform::TDateTime> read = window->edtDataFatIni->date();
        QCOMPARE(read.has_value(), date.isValid());
        if (read)
            QCOMPARE(platform::fromTDateTime(*read), QDateTime(date, QTime(0, 0)));
        // Slashes are removed on both sides before comparing, so the check does not depend on
        // which separators the field shows. For example, "01/02/" and "0102" compare equal.
        QCOMPARE(window->edtDataFatIni->text().remove(QLatin1Char('/')), QString(text).remove(QLatin1Char('/')));
        // Only the impossible-date message carries the text, for example "31/02/2024". The
        // incomplete one is fixed.
        const QString told = message == kImpossibleDate ? message.arg(text) : message;
        QCOMPARE(messageTexts(), told.isEmpty() ? QStringList{} : QStringList{told});
        if (!message.isEmpty())
            QCOMPARE(m_dialogs->messages.first().type, platform::ui::MessageType::Warning);
        QCOMPARE(window->focusWidget(), message.isEmpty() ? static_cast<QWidget*>(window->edtDataFatFim)
                                                          : static_cast<QWidget*>(window->edtDataFatIni));
        if (message == kIncompleteDate) { // the caret at the first blank, to go on typing
            // Position 6 is just after "01/02/", where the year begins. Typing "2024" there
            // completes the date.
            QCOMPARE(window->edtDataFatIni->cursorPosition(), 6);
            QTest::keyClicks(window->edtDataFatIni, QStringLiteral("2024"));
            QCOMPARE(window->edtDataFatIni->text(), QStringLiteral("01/02/2024"));
        } else if (message == kImpossibleDate) { // selected whole, to be typed again
            // Selecting the whole wrong date lets the user's next keys replace all of it.
            QCOMPARE(window->edtDataFatIni->selectedText(), text);
        }
    }

    // A wrong date never runs as another: the run stops after its message.
    void runRefusesADateTypedWrong_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("focusedThere");
        QTest::newRow("start, being typed") << "edtDataFatIni" << true;
        QTest::newRow("end, being typed") << "edtDataFatFim" << true;
        // This row puts the wrong text in the field while focus is elsewhere, so no exit check has
        // run before the run starts.
        QTest::newRow("start, not focused") << "edtDataFatIni" << false;
    }
    void runRefusesADateTypedWrong()
    {
        QFETCH(QString, field);
        QFETCH(bool, focusedThere);
        const auto window = shownWindow();
        setPeriod(*window, QDate(2024, 1, 1), QDate(2024, 12, 31));
        auto* date = window->findChild<framework::DateFieldEdit*>(field);
        if (focusedThere) {
            date->setFocus(Qt::TabFocusReason);
            QCoreApplication::processEvents();
            // "3102" leaves "31/02/", an incomplete date.
            QTest::keyClicks(date, QStringLiteral("3102"));
        } else { // a text no exit check has seen
            window->edtRep->setFocus();
            date->setText(QStringLiteral("3102"));
        }
        // The run must stop at the date check. No preview opens, the message appears once, and
        // focus goes to the wrong field.
        const PreviewSeen seen = clickReportButton(window->B_Visualiza);
        QVERIFY(!seen.opened);
        QCOMPARE(messageTexts(), QStringList{kIncompleteDate});
        QCOMPARE(window->focusWidget(), static_cast<QWidget*>(date));
        QCOMPARE(date->text(), QStringLiteral("31/02/"));
    }

    // The drop-down calendar: the arrow drawn at the field's right, or
    // Alt+Down; a day chosen there is the field's date, Esc changes nothing.
    void dateFieldOffersACalendar()
    {
        const auto window = shownWindow();
        setPeriod(*window, QDate(2024, 3, 15), QDate(2024, 3, 15));
        framework::DateFieldEdit* field = window->edtDataFatIni;
        field->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(field->hasFocus());
        // The point 10 px inside the right edge, at half the field's height, is where the
        // drop-down arrow is drawn.
        const QPoint arrowAt(field->width() - 10, field->height() / 2);
        QWidget* arrow = field->childAt(arrowAt);
        QVERIFY(qobject_cast<QToolButton*>(arrow));
        QTest::mouseClick(arrow, Qt::LeftButton);
        QVERIFY(field->calendar() && field->calendar()->isVisible());
        QCOMPARE(field->calendar()->selectedDate(), QDate(2024, 3, 15));
        QCOMPARE(field->calendar()->locale().language(), QLocale::Portuguese); // the library's language
        auto* days = field->calendar()->findChild<QTableView*>();
        // Right moves the calendar from the 15th to the 16th, and Return takes that day into the
        // field.
        QTest::keyClick(days, Qt::Key_Right);
        QTest::keyClick(days, Qt::Key_Return);
        QVERIFY(!field->calendar()->isVisible());
        QCOMPARE(field->text(), QStringLiteral("16/03/2024"));
        QCOMPARE(field->selectedText(), QStringLiteral("16/03/2024"));

        // Alt+Down opens the calendar again at the field's current date, the 16th.
        QTest::keyClick(field, Qt::Key_Down, Qt::AltModifier);
        QVERIFY(field->calendar()->isVisible());
        QCOMPARE(field->calendar()->selectedDate(), QDate(2024, 3, 16));
        // Left moves to the 15th, but Escape closes the calendar without applying the move, so the
        // field keeps the 16th.
        QTest::keyClick(days, Qt::Key_Left);
        QTest::keyClick(days, Qt::Key_Escape);
        QVERIFY(!field->calendar()->isVisible());
        QVERIFY(window->isVisible());
        QCOMPARE(field->text(), QStringLiteral("16/03/2024"));
        QVERIFY(m_dialogs->messages.isEmpty());
    }

    // ---- The run ------------------------------------------------------------

    void runChecksTheFiltersFirst_data()
    {
        // Each row is a period and the single message that stops the run. The 2030 row is a valid
        // period in which the query finds no data.
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("message");
        const QDate first = QDate(2024, 1, 1);
        QTest::newRow("no start date") << QDate() << first << "Informe a Data do Faturamento!";
        QTest::newRow("no end date") << first << QDate() << "Informe a Data do Faturamento!";
        QTest::newRow("end before start") << first.addDays(1) << first
                                          << "Data Inicial do Faturamento não pode ser maior que a final!";
        QTest::newRow("no rows") << QDate(2030, 1, 1) << QDate(2030, 12, 31) << "Não Existe Dados para Exibição";
    }
    void runChecksTheFiltersFirst()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, message);
        const auto window = shownWindow();
        setPeriod(*window, from, to);
        // The preview button and the print button must apply the same checks, in the same order,
        // with the same message.
        for (QAbstractButton* button : {static_cast<QAbstractButton*>(window->B_Visualiza),
                                        static_cast<QAbstractButton*>(window->B_Imprime)}) {
            m_dialogs->messages.clear();
            const PreviewSeen seen = clickReportButton(button);
            QVERIFY(!seen.opened);
            QCOMPARE(messageTexts(), QStringList{message});
            // These refusals are Information messages, not the Warning type that the field checks
            // use.
            QCOMPARE(m_dialogs->messages.first().type, platform::ui::MessageType::Information);
        }
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(QLatin1Char('\n'))));
    }

    void previewShowsTheReportWithTheFiltersInItsHeader_data()
    {
        // The logo column says whether the company's header must show an image. Company 3 has
        // none.
        QTest::addColumn<double>("company");
        QTest::addColumn<QString>("team");
        QTest::addColumn<QString>("agent");
        QTest::addColumn<QString>("agentLine");
        QTest::addColumn<bool>("logo");
        QTest::newRow("every team and agent") << 1.0 << "0" << "0" << "0 < Todos >" << true;
        QTest::newRow("one team, one agent") << 1.0 << "10" << "10" << "10 Carlos Menezes Representações Ltda"
                                             << true;
        QTest::newRow("one region") << 2.0 << "2" << "0" << "0 < Todos >" << true;
        QTest::newRow("a company without logo") << 3.0 << "0" << "0" << "0 < Todos >" << false;
    }
    void previewShowsTheReportWithTheFiltersInItsHeader()
    {
        QFETCH(double, company);
        QFETCH(QString, team);
        QFETCH(QString, agent);
        QFETCH(QString, agentLine);
        QFETCH(bool, logo);
        logIn(QStringLiteral("ADMIN"), company);
        const auto window = shownWindow();
        typeAndLeave(window->edtEquipeVenda, team);
        typeAndLeave(window->edtRep, agent);
        // The period covers every entry in the agent account table, so each row's filters find
        // data.
        setPeriod(*window, m_firstEntry, m_lastEntry);

        const PreviewSeen seen = clickReportButton(window->B_Visualiza);
        QVERIFY(seen.opened && seen.laidOut);
        // The preview is parented to the report window.
        QCOMPARE(seen.parent, static_cast<QWidget*>(window.get()));
        QVERIFY(seen.pages >= 1);
        const QString texts = seen.firstPageTexts.join(QLatin1Char('|'));
        QVERIFY2(seen.firstPageTexts.contains(window->cmbEmpresa->currentText()), qPrintable(texts));
        QVERIFY2(seen.firstPageTexts.contains(agentLine), qPrintable(texts));
        // The header shows the period as "dd/MM/yyyy a dd/MM/yyyy".
        QVERIFY(seen.firstPageTexts.contains(m_firstEntry.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" a ")
                                             + m_lastEntry.toString(QStringLiteral("dd/MM/yyyy"))));
        QCOMPARE(seen.logo, logo);
        QVERIFY(m_dialogs->messages.isEmpty());
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(QLatin1Char('\n'))));

        // Released once the events waiting for it have run.
        const QPointer<QObject> preview = window->findChild<TF_Preview*>();
        QCOMPARE(F_Preview, nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(preview.isNull());
    }

    void printGoesThroughThePrintDialog_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("printed") << true;
        QTest::newRow("dialog cancelled") << false;
    }
    // Each row runs the print button once, through a print dialog that either writes a PDF file or
    // is cancelled.
    void printGoesThroughThePrintDialog()
    {
        QFETCH(bool, accept);
        QTemporaryDir dir;
        // The old recorder is released first, and then the one that prints to a file takes its
        // place. `dialogs` stays valid after the move because moving a unique_ptr leaves the
        // object where it is.
        m_dialogs.reset();
        auto printing = std::make_unique<PrintToFileDialogs>();
        printing->file = dir.filePath(QStringLiteral("ven111.pdf"));
        printing->printDialogAccepts = accept;
        PrintToFileDialogs& dialogs = *printing;
        m_dialogs = std::move(printing);

        const auto window = shownWindow();
        typeAndLeave(window->edtEquipeVenda, QStringLiteral("1"));
        setPeriod(*window, m_firstEntry, m_lastEntry);
        const PreviewSeen seen = clickReportButton(window->B_Imprime);
        // Printing opens no preview.
        QVERIFY(!seen.opened);
        QCOMPARE(dialogs.printDialogs, 1);
        QCOMPARE(QFile::exists(dialogs.file), accept);
        if (accept)
            QCOMPARE(pdfPages(dialogs.file), window->ppRelatorio->pageCount());
        QVERIFY(dialogs.messages.isEmpty());
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(QLatin1Char('\n'))));
    }

    // The preview runs twice in the same window, with the team changed in between, and then a
    // print follows. Each run must use the filters as they stand at that moment.
    void eachRunReadsTheFiltersAgain()
    {
        QTemporaryDir dir;
        m_dialogs.reset();
        auto printing = std::make_unique<PrintToFileDialogs>();
        PrintToFileDialogs& dialogs = *printing;
        m_dialogs = std::move(printing);
        const auto window = shownWindow();
        setPeriod(*window, m_firstEntry, m_lastEntry);

        const PreviewSeen everyTeam = clickReportButton(window->B_Visualiza);
        typeAndLeave(window->edtEquipeVenda, QStringLiteral("10"));
        const PreviewSeen oneTeam = clickReportButton(window->B_Visualiza);
        QVERIFY(everyTeam.opened && oneTeam.opened);
        // Ordered by team code: team '1' leads the report of every team.
        QVERIFY(everyTeam.firstPageTexts.contains(QStringLiteral("EQUIPE VAREJO")));
        QVERIFY(!oneTeam.firstPageTexts.contains(QStringLiteral("EQUIPE VAREJO")));
        QVERIFY(oneTeam.firstPageTexts.contains(QStringLiteral("EQUIPE FOOD SERVICE")));

        // Printing after the preview, in the same window, with the last filters.
        dialogs.file = dir.filePath(QStringLiteral("team10.pdf"));
        clickReportButton(window->B_Imprime);
        // The printed file has as many pages as the second preview, the one run with team 10.
        QCOMPARE(pdfPages(dialogs.file), oneTeam.pages);
        QVERIFY(m_errors.isEmpty());
    }

    // "2a" reaches the run without an exit check. Region mode's number conversion fails, the error
    // goes to the handler, and no message or preview is shown.
    void regionModeNeedsANumber()
    {
        logIn(QStringLiteral("ADMIN"), 2);
        const auto window = shownWindow();
        window->edtEquipeVenda->setText(QStringLiteral("2a")); // pasted, never typed
        setPeriod(*window, m_firstEntry, m_lastEntry);
        const PreviewSeen seen = clickReportButton(window->B_Visualiza);
        QVERIFY(!seen.opened);
        QCOMPARE(m_errors, QStringList{QStringLiteral("'2a' is not a valid floating point value")});
        QVERIFY(m_dialogs->messages.isEmpty());
    }

    // ---- The entry point --------------------------------------------------

    void modalCallChecksTheServerClock_data()
    {
        // The offset is in days: 0.125 day is 3 h, and oneMinute is 1/1440 of a day.
        QTest::addColumn<double>("localMinusServer"); // days
        QTest::addColumn<bool>("opens");
        const double oneMinute = 1.0 / 1440;
        QTest::newRow("3 h ahead") << 0.125 << true;
        QTest::newRow("3 h behind") << -0.125 << true;
        QTest::newRow("same time") << 0.0 << true;
        QTest::newRow("3 h 01 ahead") << 0.125 + oneMinute << false;
        QTest::newRow("3 h 01 behind") << -0.125 - oneMinute << false;
    }
    void modalCallChecksTheServerClock()
    {
        QFETCH(double, localMinusServer);
        QFETCH(bool, opens);
        // The server's clock ticks in whole seconds: the workstation's is set
        // from a reading that leaves the window's own reading at least as
        // close as the limit says (before it when ahead, after it when behind).
        const double serverBefore = DataHoraServidor();
        QPointer<Window> created;
        // The window calls LocalClock during the entry point's check, while
        // F_RComissoesFaturamentoLiquidacao already points at it, so `created` captures the window
        // there.
        Window::LocalClock = [&] {
            created = F_RComissoesFaturamentoLiquidacao;
            return (localMinusServer > 0 ? serverBefore : DataHoraServidor()) + localMinusServer;
        };
        bool shown = false;
        // The window must be modal when shown. Clicking its exit button ends the modal loop, so
        // openCommissionReport returns.
        InModalLoop whileOpen([&] { return created.data(); }, [&] {
            shown = created->isModal();
            QTest::mouseClick(created->B_Sair, Qt::LeftButton);
        });
        // When the clock check fails, the warning is shown and the call returns without any modal
        // loop, so `shown` stays false.
        ven111::openCommissionReport(true);

        QCOMPARE(shown, opens);
        QVERIFY(created.isNull()); // destroyed before the call returned, in both cases
        QCOMPARE(F_RComissoesFaturamentoLiquidacao, nullptr);
        if (opens) {
            QVERIFY(m_dialogs->messages.isEmpty());
        } else {
            QCOMPARE(messageTexts(), QStringList{kClockWarning});
            QCOMPARE(m_dialogs->messages.first().type, platform::ui::MessageType::Warning);
        }
    }

    // LocalClock is two days off, but both windows open with no message. This shows the modeless
    // call never compares the two clocks.
    void modelessCallShowsWithoutClockCheck()
    {
        Window::LocalClock = [] { return platform::nowLocal() + 2; }; // two days off: not asked
        ven111::openCommissionReport(false);
        // The global points at the latest window. Reading it after each call captures each window.
        const QPointer<Window> first = F_RComissoesFaturamentoLiquidacao;
        ven111::openCommissionReport(false);
        const QPointer<Window> second = F_RComissoesFaturamentoLiquidacao;
        QVERIFY(first && second && first != second);
        QVERIFY(first->isVisible() && !first->isModal());
        QVERIFY(second->isVisible());
        QVERIFY(m_dialogs->messages.isEmpty());
        // The second opens a step down and right of the first, not over it;
        // a third below the second, all on the screen.
        ven111::openCommissionReport(false);
        const QPointer<Window> third = F_RComissoesFaturamentoLiquidacao;
        const QPoint step = second->pos() - first->pos();
        // Each new window is offset down and to the right of the one before, by 1 to 50 px on each
        // axis. The third repeats the same step from the second.
        QVERIFY2(step.x() > 0 && step.y() > 0 && step.x() <= 50 && step.y() <= 50,
                 qPrintable(QStringLiteral("%1,%2").arg(step.x()).arg(step.y())));
        QCOMPARE(third->pos() - second->pos(), step);
        const QRect screen = first->screen()->availableGeometry();
        for (const Window* window : {first.data(), second.data(), third.data()})
            QVERIFY(screen.contains(window->frameGeometry()));
        // The third window is released here because only its position was needed.
        platform::ui::Application::instance()->release(third);

        // Closing hides it; the application object owns it until release.
        QTest::mouseClick(first->B_Sair, Qt::LeftButton);
        QVERIFY(first && !first->isVisible());
        platform::ui::Application::instance()->release(first);
        platform::ui::Application::instance()->release(second);
        QVERIFY(first.isNull() && second.isNull());
        QCOMPARE(F_RComissoesFaturamentoLiquidacao, nullptr);
    }

    // Two modal calls in a row. The values typed into the first window must not show in the
    // second, which has to open with the "all" codes and labels.
    void twoModalCallsDoNotShareFilters()
    {
        QList<QPointer<Window>> windows;
        QStringList seen;
        for (int call = 0; call < 2; ++call) {
            // A new waiter is created on each pass. It picks up the window that the current call
            // created, through the global.
            InModalLoop whileOpen([] { return F_RComissoesFaturamentoLiquidacao; }, [&] {
                Window* window = F_RComissoesFaturamentoLiquidacao;
                windows << window;
                if (!QTest::qWaitForWindowActive(window))
                    qWarning("the modal window did not become active");
                seen << window->edtEquipeVenda->text() + QLatin1Char('|') + window->lnlEquipeVenda->text()
                        + QLatin1Char('|') + window->edtRep->text() + QLatin1Char('|') + window->lblRep->text();
                typeAndLeave(window->edtEquipeVenda, QStringLiteral("10"));
                typeAndLeave(window->edtRep, QStringLiteral("30"));
                QTest::mouseClick(window->B_Sair, Qt::LeftButton);
            });
            ven111::openCommissionReport(true);
        }
        QCOMPARE(windows.size(), 2);
        QVERIFY(windows[0].isNull() && windows[1].isNull());
        QCOMPARE(seen, QStringList(2, QStringLiteral("0|< Todas >|0|< Todos >")));
        QVERIFY(m_dialogs->messages.isEmpty());
    }
};

// QTEST_MAIN creates the application object and runs every private slot above as a test, with its
// data rows.
QTEST_MAIN(TestVen111Window)
#include "tst_ven111_window.moc"
