// The error window with real database errors raised from a window's handler:
// the readable message, the clipboard text, the accounting-inconsistency
// listing with and without rows, and failures inside the error handling.

#include "common/host_fixture.h"
#include "common/scripted_dialogs.h"
#include "data/datamodule_library.h"
#include "framework/toolbar.h"
#include "host/u_erro.h"
#include "host/u_processar_contabilizacao_inconsistencia.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/report/report.h"
#include "platform/report/widgets/report_printer.h"
#include "platform/ui/application.h"
#include "platform/ui/guard.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <sqlite3.h>

namespace {

// A window whose button runs one statement, as a library window's handler does.
class Window : public QWidget {
public:
    explicit Window(QString sql, QVariant value = {}) : m_sql(std::move(sql)), m_value(std::move(value))
    {
        button = new QPushButton(this);
        // The tests rely on an exception thrown from buttonClick reaching the exception handler
        // that init() installs on the Application, which hands it to F_Erro->Translate together
        // with the sender.
        platform::ui::connectGuarded(button, &QPushButton::clicked, this, &Window::buttonClick);
    }
    QPushButton* button;

    // Each click builds a fresh Query, so nothing carries over between clicks. The QObject*
    // argument is ignored. A failing statement is the point here: its error is what the error
    // window or the inconsistency listing receives.
    void buttonClick(QObject*)
    {
        platform::db::Query q;
        q.setSqlText(m_sql);
        // A default-constructed QVariant is invalid, so statements without a value run with no
        // parameter bound. Any other value is bound to :n as a float.
        if (m_value.isValid())
            q.paramByName(QStringLiteral("n")).setAsFloat(m_value.toDouble());
        q.execSql();
    }

private:
    QString m_sql;
    QVariant m_value;
};

// Acts on a modal window once it shows (the code that opens it may run
// nested event loops of its own before).
void whenShown(const std::function<QWidget*()>& window, const std::function<void()>& act)
{
    // The timer has no parent. It removes itself with deleteLater after acting once. start() only
    // arms it, so the first useful tick happens inside the modal loop that the caller enters next.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, window, act] {
        // The window getter runs on every tick rather than once, because globals such as
        // F_ProcessarContabilizacaoInconsistencia may still be null when whenShown is called.
        QWidget* w = window();
        if (!w || !w->isVisible())
            return;
        // The timer is stopped before act runs, because act usually closes the modal window. A
        // tick delivered from a loop that act itself spins would otherwise run act a second time.
        poll->stop();
        poll->deleteLater();
        act();
    });
    poll->start(20);
}

// This is the SQLITE_TRACE_STMT callback registered in initTestCase. The context is m_statements,
// and the statement's text is recorded with its bound parameters substituted, so ran() also sees
// parameter values.
int traceStatement(unsigned, void* context, void* statement, void*)
{
    auto* seen = static_cast<QStringList*>(context);
    char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement));
    // sqlite3_expanded_sql can return null. sqlite3_free(nullptr) is a no-op, so the unconditional
    // free below is harmless.
    if (sql)
        *seen << QString::fromUtf8(sql);
    sqlite3_free(sql);
    return 0;
}

} // namespace

// All tests share one host database connection and one statement trace. The Application, data
// module, scripted dialogs and error window are rebuilt for every test by init() and cleanup().
class TestErro : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<HostFixture> m_host;
    std::unique_ptr<TDataModule_Library> m_module;
    std::unique_ptr<platform::ui::Application> m_app;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    QStringList m_statements;

    // The match is a case-insensitive substring test, so a fragment such as "zera_inconsistencia"
    // also matches the fully qualified function name
    // tarco_fis__pkg_inconsistencia_contabil__zera_inconsistencia().
    bool ran(const QString& fragment) const
    {
        return std::any_of(m_statements.begin(), m_statements.end(),
                           [&](const QString& s) { return s.contains(fragment, Qt::CaseInsensitive); });
    }

    QVariant scalar(const QString& sql) { return m_host->scalar(sql); }

    // Returns the lowest sequence among company 1's postings with situacao 'P' in the
    // inconsistency view. A NULL result (no such posting) becomes 0 through toLongLong.
    qint64 failingPosting()
    {
        return scalar(QStringLiteral("SELECT min(sequencial_lancamento) FROM tarco_fis__v_inconsistencia_lancamento "
                                     "WHERE codigo_empresa = 1 AND situacao = 'P'"))
            .toLongLong();
    }

private slots:
    void initTestCase()
    {
        m_host = std::make_unique<HostFixture>();
        m_host->connect();
        // Tracing is installed once on the native handle. init() gives Database1 this same handle,
        // so statements issued by the data module are recorded too.
        sqlite3_trace_v2(platform::db::sqlite::nativeHandle(m_host->db), SQLITE_TRACE_STMT, traceStatement,
                         &m_statements);
    }

    void cleanupTestCase()
    {
        // Unregisters the callback, so no statement run after the last test is written into
        // m_statements.
        sqlite3_trace_v2(platform::db::sqlite::nativeHandle(m_host->db), 0, nullptr, nullptr);
    }

    void init()
    {
        m_dialogs = std::make_unique<ScriptedDialogs>();
        m_app = std::make_unique<platform::ui::Application>();
        m_module = std::make_unique<TDataModule_Library>();
        // The globals DataModule_Library and F_Erro are set here and cleared in cleanup(), so no
        // test can reach the previous test's objects.
        DataModule_Library = m_module.get();
        m_module->Database1->setHandle(&m_host->db);
        m_module->SetEmpresa(1);
        F_Erro = new TF_Erro;
        // Every exception caught by a guarded connection is handed to the error window's
        // Translate, together with the object that raised it.
        m_app->setOnException([](QObject* sender, const std::exception& e) { F_Erro->Translate(sender, e); });
        // The list is cleared last, so statements run while building the module or setting the
        // company never count for ran().
        m_statements.clear();
    }

    void cleanup()
    {
        // Teardown runs in reverse order of creation: the error window goes first, while the
        // module and application still exist.
        delete F_Erro;
        F_Erro = nullptr;
        DataModule_Library = nullptr;
        m_module.reset();
        m_app.reset();
        m_dialogs.reset();
    }

    void ordinaryErrorShowsTheReadableMessage()
    {
        // The test expects this insert to fail with a UNIQUE constraint violation, which the error
        // window must turn into "Registro já cadastrado".
        Window window(QStringLiteral("insert into tarco_fis.empresa (codigo_empresa, razao_social) values (1, 'X')"));
        QString shown, clipboard;
        whenShown([] { return F_Erro; }, [&] {
            shown = F_Erro->memoText();
            F_Erro->PopupMenu1->actions().first()->trigger(); // "Copiar informações técnicas"
            clipboard = m_dialogs->clipboard;
            QTest::keyClick(F_Erro->Memo1, Qt::Key_Return); // Enter in the memo closes
        });
        // click() returns only after the modal error window has closed, so everything captured
        // inside act is ready for the checks below.
        window.button->click();
        QVERIFY(!F_Erro->isVisible());
        QVERIFY2(shown.startsWith(QStringLiteral("Registro já cadastrado")), qPrintable(shown));
        QVERIFY(F_Erro->sMensagemTecnica.contains(QStringLiteral("UNIQUE constraint failed")));
        // The clipboard text has this layout: a header, the shown text, a blank line, a second
        // header, then the technical text, with every line ending in CRLF.
        QCOMPARE(clipboard, QStringLiteral("****** Mensagem Exibida ******\r\n") + shown
                                + QStringLiteral("\r\n\r\n****** Mensagem Técnica ******\r\n")
                                + F_Erro->sMensagemTecnica + QStringLiteral("\r\n"));
        // No dialog other than the error window itself was raised.
        QVERIFY(m_dialogs->messages.isEmpty());
    }

    void unknownErrorShowsAnEmptyMessage_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::newRow("plain") << QStringLiteral("falha sem tradução");
        // This row shows that marker matching is case-sensitive: the lower-case "ctb_online" must
        // not take the inconsistency path that "CTB_ONLINE" takes later in the file.
        QTest::newRow("marker in lower case") << QStringLiteral("ctb_online: não é o marcador");
        // Line breaks, control characters and a 20000-character tail must all survive unchanged in
        // sMensagemTecnica.
        QTest::newRow("control characters and length")
            << QStringLiteral("linha\r\nquebrada\t\x01\x1b") + QString(20000, QLatin1Char('x'));
    }
    void unknownErrorShowsAnEmptyMessage()
    {
        QFETCH(QString, raw);
        bool visible = false;
        // shown starts as "?", so an empty result proves that memoText() was actually read.
        QString shown = QStringLiteral("?");
        whenShown([] { return F_Erro; }, [&] {
            visible = true;
            shown = F_Erro->memoText();
            F_Erro->SpeedButton1->click();
        });
        // Translate is called directly with a null sender. It blocks while the window is modal,
        // and act closes it through the OK button.
        F_Erro->Translate(nullptr, std::runtime_error(raw.toStdString()));
        QVERIFY(visible);
        QVERIFY(shown.isEmpty());
        QCOMPARE(F_Erro->sMensagemTecnica, raw);
        // An unknown error must never be recorded as an accounting inconsistency.
        QVERIFY(!ran(QStringLiteral("grava_inconsistencia")));
    }

    // The memo keeps the focus (OK is a speed button, which takes none): Esc
    // leaves the window open, Tab stays in the memo, Enter there closes.
    void errorWindowKeys()
    {
        bool openAfterEsc = false;
        QWidget* focusAfterTab = nullptr;
        bool closedByEnter = false;
        whenShown([] { return F_Erro; }, [&] {
            QTest::keyClick(F_Erro->Memo1, Qt::Key_Escape);
            openAfterEsc = F_Erro->isVisible();
            QTest::keyClick(F_Erro->Memo1, Qt::Key_Tab);
            focusAfterTab = F_Erro->focusWidget();
            // If no widget holds the focus, Enter is not sent, and closedByEnter then reports the
            // failure.
            if (focusAfterTab)
                QTest::keyClick(focusAfterTab, Qt::Key_Return);
            closedByEnter = !F_Erro->isVisible();
            // If Enter did not close the window, OK closes it anyway, so that Translate returns
            // and the test does not hang.
            if (!closedByEnter)
                F_Erro->SpeedButton1->click();
        });
        F_Erro->Translate(nullptr, std::runtime_error("ORA-01403: no data found"));
        QVERIFY(openAfterEsc);
        QCOMPARE(focusAfterTab, static_cast<QWidget*>(F_Erro->Memo1));
        QVERIFY(closedByEnter);
        QCOMPARE(F_Erro->SpeedButton1->focusPolicy(), Qt::NoFocus);
    }

    void inconsistencyListsRowsAndClears()
    {
        // Posting the failing entry raises the accounting-inconsistency error. That error opens
        // the listing window instead of the error window.
        Window window(QStringLiteral("BEGIN TARCO_FIS.PKG_CONTABIL.CONTABILIZA(:n); END;"), failingPosting());
        int rows = 0;
        QString footer;
        whenShown([] { return F_ProcessarContabilizacaoInconsistencia; }, [&] {
            rows = F_ProcessarContabilizacaoInconsistencia->rowCount();
            footer = F_ProcessarContabilizacaoInconsistencia->footerTotal->text();
            F_ProcessarContabilizacaoInconsistencia->B_Sair->click();
        });
        const QString technicalBefore = F_Erro->sMensagemTecnica;
        window.button->click();
        QVERIFY(rows > 0);
        // The footer has no space after the colon. For example, with 3 rows it must read
        // "Total:3".
        QCOMPARE(footer, QStringLiteral("Total:%1").arg(rows));
        QVERIFY(!F_Erro->isVisible());
        QCOMPARE(F_Erro->sMensagemTecnica, technicalBefore); // the inconsistency path keeps it
        QVERIFY(ran(QStringLiteral("zera_inconsistencia")));
        // After clearing, the recorded inconsistencies are gone and no posting is left with
        // situacao 'I'.
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM tarco_fis__inconsistencia_contabilizacao")), QVariant(0));
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM tarco_fis__lancamento_contabil WHERE situacao = 'I'")),
                 QVariant(0));
        // QTRY_VERIFY retries, because the listing's global is reset only after its closing has
        // been processed, not when B_Sair returns.
        QTRY_VERIFY(F_ProcessarContabilizacaoInconsistencia == nullptr);
    }

    void inconsistencyWithoutRowsShowsNothingAndClears()
    {
        // Company 999 has no postings, so the recording yields no rows. Both blocks must still
        // run, and neither window may stay open.
        m_module->SetEmpresa(999); // a company with no postings at all
        F_Erro->Translate(nullptr, std::runtime_error("ORA-20100: CTB_ONLINE - lançamento inconsistente"));
        QVERIFY(ran(QStringLiteral("grava_inconsistencia")));
        QVERIFY(ran(QStringLiteral("zera_inconsistencia")));
        QVERIFY(!F_Erro->isVisible());
    }

    void failuresInsideTheHandlingNeverLoop()
    {
        // The readable-message lookup fails: the error window is not shown and
        // the new error is reported once, plainly.
        m_module->Database1->setHandle(nullptr);
        // With no handle and empty parameters, the lookup connection cannot open. The one message
        // reported must mention SERVER NAME.
        m_module->Database1->setParams({});
        Window window(QStringLiteral("select 1 from dual"));
        window.button->click();
        QVERIFY(!F_Erro->isVisible());
        QCOMPARE(m_dialogs->messages.size(), 1);
        QVERIFY(m_dialogs->messages.first().text.contains(QStringLiteral("SERVER NAME")));

        // The recording block fails: no listing, and no clearing either.
        m_module->Database1->setHandle(&m_host->db);
        // Renaming the postings table makes the recording block fail. The name is restored right
        // after the call, so later tests see the table again.
        m_host->exec(QStringLiteral("ALTER TABLE tarco_fis__lancamento_contabil RENAME TO guardada"));
        // The list is cleared here, so ran() below covers only this Translate call.
        m_statements.clear();
        // The recording failure may come back out of Translate. The test ignores it and checks
        // only which statements ran.
        try {
            F_Erro->Translate(nullptr, std::runtime_error("CTB_ONLINE"));
        } catch (const std::exception&) {
        }
        m_host->exec(QStringLiteral("ALTER TABLE guardada RENAME TO tarco_fis__lancamento_contabil"));
        QVERIFY(!ran(QStringLiteral("zera_inconsistencia")));
        QVERIFY(F_ProcessarContabilizacaoInconsistencia == nullptr);

        // And the library goes on working.
        m_dialogs->messages.clear();
        // After both failures, the error window opens again and maps a known error to its readable
        // text.
        whenShown([] { return F_Erro; }, [] { F_Erro->SpeedButton1->click(); });
        F_Erro->Translate(nullptr, std::runtime_error("ORA-01403: no data found"));
        QVERIFY(F_Erro->memoText().startsWith(QStringLiteral("Registro não encontrado")));
    }

    // The grid shows the listing's six columns, in its order, under their
    // own centred headings, with the widths of the window definition.
    void listingGridShowsTheHeadings()
    {
        // Inconsistencies are recorded and then cleared right after the listing is built. The row
        // count still being positive shows that the rows are read when the window is constructed.
        m_host->exec(QStringLiteral("SELECT tarco_fis__pkg_inconsistencia_contabil__grava_inconsistencia()"));
        TF_ProcessarContabilizacaoInconsistencia listing;
        m_host->exec(QStringLiteral("SELECT tarco_fis__pkg_inconsistencia_contabil__zera_inconsistencia()"));
        QVERIFY(listing.rowCount() > 0);
        const QTableView* grid = listing.cxGrid1DBTableView1;
        const QHeaderView* header = grid->horizontalHeader();
        QStringList shown;
        QList<int> widths;
        // The loop walks the header in visual order, maps each position to its logical column and
        // skips hidden columns, so shown lists the visible headings as they appear on screen.
        for (int visual = 0; visual < header->count(); ++visual) {
            const int column = header->logicalIndex(visual);
            if (grid->isColumnHidden(column))
                continue;
            shown << grid->model()->headerData(column, Qt::Horizontal).toString();
            widths << grid->columnWidth(column);
            QCOMPARE(grid->model()->headerData(column, Qt::Horizontal, Qt::TextAlignmentRole).toInt(),
                     int(Qt::AlignCenter));
        }
        QCOMPARE(shown, (QStringList{QStringLiteral("Empresa"), QStringLiteral("Data"), QStringLiteral("Chave"),
                                     QStringLiteral("Espécie"), QStringLiteral("Documento"),
                                     QStringLiteral("Descrição")}));
        // Only the first five visible widths are fixed. The width of the last column is not
        // checked.
        QCOMPARE(widths.mid(0, 5), (QList<int>{76, 74, 69, 126, 146}));
        // The cells are the rows' fields: the company of the session's postings.
        QCOMPARE(grid->model()->index(0, header->logicalIndex(0)).data().toString(), QStringLiteral("1"));
        QVERIFY(!grid->model()->index(0, header->logicalIndex(5)).data().toString().isEmpty());
    }

    void listingPrintsToPdf()
    {
        // The temporary folder, with the PDF inside it, is removed when the test ends.
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("inconsistencias.pdf"));
        m_host->exec(QStringLiteral("SELECT tarco_fis__pkg_inconsistencia_contabil__grava_inconsistencia()"));
        TF_ProcessarContabilizacaoInconsistencia listing;
        QVERIFY(listing.rowCount() > 0);
        // The definition is copied, switched to a PDF file with no print dialog, then written
        // back, so printToDevice writes straight to the file.
        auto definition = listing.Relatorio->definition();
        definition.output.deviceType = QStringLiteral("PDFFile");
        definition.output.textFileName = pdf;
        definition.output.showPrintDialog = false;
        listing.Relatorio->setDefinition(definition);
        QVERIFY(platform::report::printToDevice(*listing.Relatorio, &listing));
        m_host->exec(QStringLiteral("SELECT tarco_fis__pkg_inconsistencia_contabil__zera_inconsistencia()"));

        QProcess text;
        // pdftotext writes the text to standard output ("-"), and -layout keeps each printed line
        // together. The tool must be installed for this test.
        text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished());
        const QString content = QString::fromUtf8(text.readAllStandardOutput());
        QVERIFY2(content.contains(QStringLiteral("Relação Inconsistências Contabilização")), qPrintable(content));
        QVERIFY(content.contains(listing.sEmpresaContabil));
        const QString today = platform::dateToStr(platform::nowLocal());
        // The period line must show today's date as both ends of the range, formatted with the
        // platform's dateToStr.
        QVERIFY(content.contains(today + QStringLiteral(" a ") + today));
        QVERIFY(content.contains(QStringLiteral("Tarco - Sistemas Corporativos - RB")));
    }
};

QTEST_MAIN(TestErro)
#include "tst_erro.moc"
