// The export window and the export operations of the report base window, on
// a small sales fixture: the workbook and the PDF read back with tools other
// than the writers, the questions asked, and how the saved workbook is opened.

#include "common/file_tools.h"
#include "common/pdf_tools.h"
#include "common/scripted_dialogs.h"
#include "common/sql_fixture.h"
#include "common/xlsx_reader.h"
#include "framework/c_print_form5.h"
#include "framework/toolbar.h"
#include "framework/u_relatorio_exportar.h"
#include "platform/core/datetime.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/sqlite_engine.h"
#include "platform/report/report.h"
#include "platform/report/run/data_pipeline.h"
#include "platform/ui/application.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <sys/stat.h>

using namespace platform;
using platform::ui::DialogButton;
using platform::ui::MessageType;

namespace {

// Messages are compared in full, so these texts must match the windows' texts exactly, including
// the CRLF line breaks.
const QString kExportError = QStringLiteral(
    "Erro ao Gerar Arquivo! Por favor verifique se esta instalado o programa: Office ou OpenOffice.");
const QString kOpenQuestion = QStringLiteral("Exportação concluída! \r\nDeseja visualizar a planilha?");
const QString kOverwriteQuestion =
    QStringLiteral("O Arquivo informado já existe. \r\nDeseja sobrescrever o arquivo existente?");
const QString kExported = QStringLiteral("Relatório exportado com sucesso");
const QString kNoOffice = QStringLiteral(
    "Não foi possível iniciar o Microsoft Excel ou o OpenOffice.\r\nVerifique se algum destes softwares estão "
    "instalado!");
const QString kNoPath =
    QStringLiteral("Não foi informado o caminho para salvar o arquivo. Por favor, verifique!");

// Returns the shown texts in the order they appeared. Types and captions are checked separately
// through d.messages.
QStringList texts(const ScriptedDialogs& d)
{
    QStringList out;
    for (const auto& shown : d.messages)
        out << shown.text;
    return out;
}

// A listing of the fixture's clients: a title and one line per row.
report::ReportDefinition clientListing()
{
    // The report has a header label with the title and a detail line bound to the field "NOME".
    // That name must match the column alias that sales() selects.
    report::ReportDefinition d;
    d.page.paperWidth = 150;
    d.page.paperHeight = 100;
    report::TextStyle style;
    style.font.size = 10;
    d.pageHeader.name = QStringLiteral("pageHeader");
    d.pageHeader.height = 8;
    d.pageHeader.elements.push_back(
        report::Label{QStringLiteral("title"), {0, 0, 100, 6}, style, QStringLiteral("Vendas por Cliente")});
    d.detail.name = QStringLiteral("detail");
    d.detail.height = 5;
    d.detail.elements.push_back(report::DataText{QStringLiteral("nome"), {0, 0, 80, 5}, style, QStringLiteral("NOME")});
    return d;
}

// Points PATH at one folder for the scope's life.
class PathOverride {
public:
    // The constructor saves PATH and replaces it with the single folder, so only programs placed
    // there can be found. The destructor writes the saved value back.
    explicit PathOverride(const QString& folder) : m_saved(qgetenv("PATH")) { qputenv("PATH", QFile::encodeName(folder)); }
    ~PathOverride() { qputenv("PATH", m_saved); }

private:
    QByteArray m_saved;
};

} // namespace

// One SQL fixture and its folder are shared by all tests. Each test builds its own scripted
// dialogs, query and windows.
class TestExport : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<SqlFixture> m_fixture;

    // Returns a path inside the fixture's folder. Every file a test writes goes there.
    QString out(const QString& name) const { return m_fixture->filePath(name); }

    // The default query selects four columns: the lower-case names valor, qtd and data, and the
    // alias NOME. Ordering by rowid keeps insertion order, so spreadsheet row 2 is the first
    // inserted sale. The query is open on return.
    static std::unique_ptr<db::Query> sales(const QString& sql = QStringLiteral(
                                                "select valor, qtd, data, nome NOME from vendas order by rowid"))
    {
        auto q = std::make_unique<db::Query>();
        q->setSqlText(sql);
        q->open();
        return q;
    }

    // An export window on the fixture's query and report, shown as the
    // report window shows it.
    struct Window {
        // The window only borrows the query and the report, so both must outlive it.
        explicit Window(db::Query& query, report::Report& report)
        {
            w.Q_Registro = &query;
            w.ppRelatorio = &report;
            w.show();
        }
        // Types the path and presses Salvar, which is how a user starts the export.
        void save(const QString& path)
        {
            w.caminho->setText(path);
            w.B_Localiza->click();
        }
        TF_RelatorioExportar w;
    };

    struct Listing {
        // The pipeline is declared before the report, so it is built first. The report then reads
        // its data from it.
        explicit Listing(db::Query& query) : pipeline(query), report(clientListing()) { report.setPipeline(&pipeline); }
        report::QueryPipeline pipeline;
        report::Report report;
    };

private slots:
    void initTestCase()
    {
        // The three rows are an ordinary sale, a row that is NULL except for codigo, and a
        // negative value with a name starting with '+'. Because codigo is 'abc' in the second row,
        // to_number fails there.
        m_fixture = std::make_unique<SqlFixture>(QStringLiteral("export"), QStringLiteral(
            "CREATE TABLE vendas (valor NUMBER, qtd INTEGER, data DATE, nome VARCHAR2(20), codigo VARCHAR2(5));"
            "INSERT INTO vendas VALUES (1.25, 3, '2024-01-31 13:45:00', 'Cliente Alfa', '10');"
            "INSERT INTO vendas VALUES (NULL, NULL, NULL, NULL, 'abc');"
            "INSERT INTO vendas VALUES (-7, 1, '1999-12-31 00:00:00', '+55 Beta', '2');"));
    }

    void cleanupTestCase()
    {
        m_fixture.reset();
    }

    // The workbook the window writes through its hidden report window, and
    // the sheet it gains with every export from the same window.
    void workbookFromTheWindow()
    {
        ScriptedDialogs d;
        auto q = sales();
        Listing listing(*q);
        Window window(*q, listing.report);
        // Excel is the format preselected when the window opens.
        QCOMPARE(window.w.cxComboFormaExportar->currentText(), QStringLiteral("Excel"));
        const QString file = out(QStringLiteral("vendas.xlsx"));

        // The answer No goes to the question asking whether to open the spreadsheet.
        d.answers.enqueue(DialogButton::No);
        window.save(file);
        QCOMPARE(texts(d), QStringList{kOpenQuestion});
        QCOMPARE(d.messages.first().type, MessageType::Confirmation);
        QCOMPARE(d.messages.first().caption, QStringLiteral(".:: Processo Concluído ::."));
        QVERIFY(d.openedFiles.isEmpty()); // No: nothing opened
        // The first export produces the "Relatório" sheet with the data plus one empty "Sheet2".
        QCOMPARE(sheetNames(file), (QStringList{QStringLiteral("Relatório"), QStringLiteral("Sheet2")}));

        const auto cells = readSheet(file);
        // The header row takes the query's field names as they are: lower-case valor, and NOME as
        // aliased.
        QCOMPARE(cells.value(QStringLiteral("A1")).value, QStringLiteral("valor"));
        QCOMPARE(cells.value(QStringLiteral("D1")).value, QStringLiteral("NOME"));
        QCOMPARE(cells.value(QStringLiteral("A2")).type, QStringLiteral("n"));
        QCOMPARE(cells.value(QStringLiteral("A2")).value.toDouble(), 1.25);
        QCOMPARE(cells.value(QStringLiteral("B2")).value.toDouble(), 3.0);
        QVERIFY(cells.value(QStringLiteral("C2")).styled);
        // The date is written as a styled numeric cell. Its value is the serial that toTDateTime
        // gives for 2024-01-31 13:45.
        QCOMPARE(cells.value(QStringLiteral("C2")).value.toDouble(),
                 toTDateTime(QDateTime(QDate(2024, 1, 31), QTime(13, 45))));
        QCOMPARE(cells.value(QStringLiteral("D2")).value, QStringLiteral("Cliente Alfa"));
        QVERIFY(cells.value(QStringLiteral("D2")).type != QLatin1String("n"));
        // A NULL integer is written as 0. The leading '+' in "+55 Beta" stays text and is not read
        // as a formula.
        QCOMPARE(cells.value(QStringLiteral("B3")).value.toDouble(), 0.0); // Null integer
        QCOMPARE(cells.value(QStringLiteral("D4")).value, QStringLiteral("+55 Beta")); // text, no formula
        // The export reads the query to its end and leaves it there.
        QVERIFY(q->eof());

        // Again from the same window, over the file, without asking.
        d.messages.clear();
        d.answers.enqueue(DialogButton::No);
        // A second save from the same window over the same file asks no overwrite question and
        // appends "Sheet3".
        window.save(file);
        QCOMPARE(texts(d), QStringList{kOpenQuestion});
        QCOMPARE(sheetNames(file),
                 (QStringList{QStringLiteral("Relatório"), QStringLiteral("Sheet2"), QStringLiteral("Sheet3")}));
        QVERIFY(window.w.isVisible()); // the window stays open

        // A new export window starts again with one empty sheet.
        Window other(*q, listing.report);
        d.answers.enqueue(DialogButton::No);
        other.save(file);
        QCOMPARE(sheetNames(file).size(), 2);
    }

    void emptyPathAsksForOne()
    {
        ScriptedDialogs d;
        auto q = sales();
        Listing listing(*q);
        Window window(*q, listing.report);
        // Index 1 is the PDF item. An empty path must stop the export before anything is written.
        window.w.cxComboFormaExportar->setCurrentIndex(1); // even for PDF, nothing gets written
        window.save(QString());
        QCOMPARE(texts(d), QStringList{kNoPath});
        QCOMPARE(d.messages.first().type, MessageType::Information);
        // Focus goes back to the path field so the user can type one.
        QCOMPARE(window.w.focusWidget(), window.w.caminho);
        QCOMPARE(QDir(m_fixture->dir.path()).entryList({QStringLiteral("*.pdf")}, QDir::Files), QStringList());
    }

    void pdfFileName_data()
    {
        QTest::addColumn<QString>("format"); // the item chosen, or a typed text
        QTest::addColumn<QString>("dialogName"); // what the save dialog gives; empty: typed in
        QTest::addColumn<QString>("typedName");
        QTest::addColumn<QString>("written");
        // The rows show how names are built. The typed "lista" becomes "lista.pdf". A dialog name
        // that already ends in ".xlsx" still gets ".pdf" appended, giving "lista.xlsx.pdf". A
        // typed format that is not an item in the list still writes a PDF.
        QTest::newRow("typed name") << "PDF" << "" << "lista" << "lista.pdf";
        QTest::newRow("name from the dialog, with its default suffix")
            << "PDF" << "lista.xlsx" << "" << "lista.xlsx.pdf";
        QTest::newRow("typed text that is no item") << "Word" << "" << "outra" << "outra.pdf";
    }
    void pdfFileName()
    {
        QFETCH(QString, format);
        QFETCH(QString, dialogName);
        QFETCH(QString, typedName);
        QFETCH(QString, written);
        ScriptedDialogs d;
        auto q = sales();
        Listing listing(*q);
        Window window(*q, listing.report);
        // The code selects the item when it exists. Otherwise it types the text into the editable
        // combo box.
        if (window.w.cxComboFormaExportar->findText(format) >= 0)
            window.w.cxComboFormaExportar->setCurrentIndex(window.w.cxComboFormaExportar->findText(format));
        else
            window.w.cxComboFormaExportar->setEditText(format);

        QString path = out(typedName);
        if (!dialogName.isEmpty()) {
            // The scripted save dialog returns this name. The checks then confirm the dialog was
            // opened with the default suffix xlsx and no filter.
            d.nextSaveFileName = out(dialogName);
            window.w.b_arquivo->click();
            QCOMPARE(d.saveDefaultSuffix, QStringLiteral("xlsx"));
            QVERIFY(d.saveFilter.isEmpty());
            QCOMPARE(window.w.caminho->text(), out(dialogName));
            path = window.w.caminho->text();
        }
        window.save(path);

        const QString file = out(written);
        QCOMPARE(texts(d), QStringList{kExported});
        const QString text = pdfText(file);
        QVERIFY2(text.contains(QLatin1String("Vendas por Cliente")), qPrintable(text));
        QVERIFY2(text.contains(QLatin1String("Cliente Alfa")) && text.contains(QLatin1String("+55 Beta")),
                 qPrintable(text));
        // The report keeps the PDF settings.
        const auto& output = listing.report.definition().output;
        QCOMPARE(output.deviceType, QStringLiteral("PDFFile"));
        QCOMPARE(output.textFileName, file);
        QVERIFY(!output.showPrintDialog);
        QFile::remove(file);
    }

    void pdfAsksBeforeReplacing()
    {
        ScriptedDialogs d;
        auto q = sales();
        Listing listing(*q);
        TF_Print_Form5 form;
        const QString file = out(QStringLiteral("existente.pdf"));
        QFile existing(file);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("anterior");
        existing.close();

        // With No, the file keeps its bytes and the report still prints to Screen, so the question
        // comes before any change to the report.
        d.answers.enqueue(DialogButton::No);
        form.exportar_pdf(listing.report, file);
        QCOMPARE(texts(d), QStringList{kOverwriteQuestion});
        QCOMPARE(d.messages.first().type, MessageType::Warning);
        QCOMPARE(fileContents(file), QByteArray("anterior"));
        QCOMPARE(listing.report.definition().output.deviceType, QStringLiteral("Screen")); // untouched

        d.messages.clear();
        d.answers.enqueue(DialogButton::Yes);
        form.exportar_pdf(listing.report, file);
        QCOMPARE(texts(d), (QStringList{kOverwriteQuestion, kExported}));
        QVERIFY(fileContents(file).startsWith("%PDF"));

        // A printing error goes to the caller, without the success message.
        d.messages.clear();
        // The folder "falta" does not exist, so printing fails. The exception reaches the caller
        // and no message is shown.
        QVERIFY_THROWS_EXCEPTION(std::exception,
                                 form.exportar_pdf(listing.report, out(QStringLiteral("falta/lista.pdf"))));
        QVERIFY(d.messages.isEmpty());
    }

    // Both exports replace a file only once complete: a new file gets the
    // permissions of any new file of the user, a replaced one keeps its own,
    // and the process's umask is never touched.
    void exportedFilesTakeTheirPermissions_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("existingMode"); // -1: no file there yet
        QTest::addColumn<int>("expectedMode"); // under umask 027
        QTest::newRow("new workbook") << "xlsx" << -1 << 0640;
        QTest::newRow("replaced workbook") << "xlsx" << 0604 << 0604;
        QTest::newRow("new PDF") << "pdf" << -1 << 0640;
        QTest::newRow("replaced PDF") << "pdf" << 0660 << 0660;
    }
    void exportedFilesTakeTheirPermissions()
    {
        QFETCH(QString, format);
        QFETCH(int, existingMode);
        QFETCH(int, expectedMode);
        // The umask is set to 027 for this test, and the scope guard restores it even when a
        // QCOMPARE returns early. For example, a new file requested as 0666 ends up 0666 & ~027 =
        // 0640.
        const mode_t saved = ::umask(027);
        const auto restore = qScopeGuard([saved] { ::umask(saved); });
        const QString file = out(QStringLiteral("modo.") + format);
        QFile::remove(file);
        if (existingMode >= 0) {
            QFile existing(file);
            QVERIFY(existing.open(QIODevice::WriteOnly));
            existing.write("anterior");
            existing.close();
            // chmod ignores the umask, so the existing file has exactly the mode from the data
            // row.
            QCOMPARE(::chmod(QFile::encodeName(file).constData(), mode_t(existingMode)), 0);
        }
        ScriptedDialogs d;
        auto q = sales();
        Listing listing(*q);
        TF_Print_Form5 form;
        if (format == QLatin1String("xlsx")) {
            d.answers.enqueue(DialogButton::No); // not opened
            form.exportar_excel2(*q, file);
            QCOMPARE(sheetNames(file).value(0), QStringLiteral("Relatório"));
        } else {
            d.answers.enqueue(DialogButton::Yes); // replace it, when asked
            form.exportar_pdf(listing.report, file);
            QVERIFY(fileContents(file).startsWith("%PDF"));
        }
        QCOMPARE(d.messages.last().text, format == QLatin1String("xlsx") ? kOpenQuestion : kExported);
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &info), 0);
        // Masking with 07777 keeps the permission and special bits and drops the file-type bits.
        QCOMPARE(int(info.st_mode & 07777), expectedMode);
        // umask returns the previous mask, so this proves the export left 027 in place. The call
        // sets the same value again.
        QCOMPARE(::umask(027), mode_t(027));
        QFile::remove(file);
    }

    void workbookFailures_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("sql");
        QTest::newRow("folder missing") << "falta/dados.xlsx" << "";
        QTest::newRow("a folder as the path") << "pasta" << "";
        QTest::newRow("query error after the first row") << "quebra.xlsx"
                                                         << "select to_number(codigo) n from vendas order by rowid";
    }
    void workbookFailures()
    {
        QFETCH(QString, path);
        QFETCH(QString, sql);
        // mkpath also succeeds when "pasta" already exists. That folder makes the "a folder as the
        // path" row point at a directory.
        QVERIFY(QDir(m_fixture->dir.path()).mkpath(QStringLiteral("pasta")));
        ScriptedDialogs d;
        auto q = sql.isEmpty() ? sales() : sales(sql);
        TF_Print_Form5 form;
        // exportar_excel2 does not throw for these failures. It reports them through one
        // Information message.
        form.exportar_excel2(*q, out(path));
        QCOMPARE(texts(d), QStringList{kExportError});
        QCOMPARE(d.messages.first().type, MessageType::Information);
        // For the "pasta" row the path is a directory, so isFile() stays false there too.
        QVERIFY(!QFileInfo(out(path)).isFile());
        // No hidden file matching the pattern may remain, so no partial workbook is left behind.
        const QStringList left = QDir(m_fixture->dir.path()).entryList({QStringLiteral(".*xlsx*")}, QDir::Files | QDir::Hidden);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
    }

    // Yes to the question opens the workbook: the desktop's handler first,
    // then LibreOffice found on PATH, then the warning. Programs start
    // through the dialog seam, so what was started (or not) is known at once.
    void openingTheWorkbook_data()
    {
        QTest::addColumn<bool>("desktopOpensIt");
        QTest::addColumn<bool>("sofficeOnPath");
        QTest::addColumn<bool>("sofficeStarts");
        QTest::newRow("the desktop's handler") << true << true << true;
        QTest::newRow("LibreOffice") << false << true << true;
        QTest::newRow("LibreOffice does not start") << false << true << false;
        QTest::newRow("neither") << false << false << false;
    }
    void openingTheWorkbook()
    {
        QFETCH(bool, desktopOpensIt);
        QFETCH(bool, sofficeOnPath);
        QFETCH(bool, sofficeStarts);
        QTemporaryDir bin;
        // The stub script only makes soffice findable on PATH. Whether it "starts" is scripted
        // through startProgramSucceeds.
        const QString soffice = bin.filePath(QStringLiteral("soffice"));
        if (sofficeOnPath) {
            QFile script(soffice);
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write("#!/bin/sh\n");
            script.close();
            script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        ScriptedDialogs d;
        d.openFileAccepts = desktopOpensIt;
        d.startProgramSucceeds = sofficeStarts;
        d.answers.enqueue(DialogButton::Yes);
        auto q = sales();
        TF_Print_Form5 form;
        // The space, semicolon and $(x) in the name check that the path is passed as a single
        // argument and never interpreted by a shell.
        const QString file = out(QStringLiteral("com espaço; $(x).xlsx"));
        {
            PathOverride path(bin.path());
            form.exportar_excel2(*q, file);
        }

        // The desktop handler is tried first in every row, whatever the outcome.
        QCOMPARE(d.openedFiles, QStringList{file});
        if (desktopOpensIt) {
            QCOMPARE(texts(d), QStringList{kOpenQuestion});
            QCOMPARE(d.startedPrograms, QList<QStringList>()); // nothing else started
        } else if (sofficeOnPath) {
            // One argument, the workbook's absolute path, no shell.
            QCOMPARE(d.startedPrograms, QList<QStringList>{(QStringList{soffice, file})});
            if (sofficeStarts) {
                QCOMPARE(texts(d), QStringList{kOpenQuestion});
            } else {
                QCOMPARE(texts(d), (QStringList{kOpenQuestion, kNoOffice}));
            }
        } else {
            QCOMPARE(d.startedPrograms, QList<QStringList>());
            QCOMPARE(texts(d), (QStringList{kOpenQuestion, kNoOffice}));
            QCOMPARE(d.messages.last().type, MessageType::Warning);
            QCOMPARE(d.messages.last().caption, QStringLiteral(".:: Advertência ::."));
        }
        // The workbook is saved before the open question is asked, so it exists in every case.
        QCOMPARE(sheetNames(file).value(0), QStringLiteral("Relatório")); // saved in every case
        QFile::remove(file);
    }

    void spreadsheetApplicationVariant()
    {
        ScriptedDialogs d;
        TF_Print_Form5 form;
        const QString file = out(QStringLiteral("automacao.xlsx"));
        auto q = sales(QStringLiteral("select codigo, nome NOME, valor from vendas order by rowid"));
        // The count 2 exports only the first two fields. The text '10' in codigo is stored as a
        // number.
        form.exportar_excel(*q, file, 2);
        QCOMPARE(texts(d), QStringList{kExported});
        auto cells = readSheet(file);
        QCOMPARE(cells.value(QStringLiteral("A1")).value, QStringLiteral("codigo"));
        QCOMPARE(cells.value(QStringLiteral("A2")).type, QStringLiteral("n")); // '10' reads as a number
        QVERIFY(!cells.contains(QStringLiteral("C1")));  // the first two fields only

        // An existing file: No leaves it as it is.
        d.messages.clear();
        d.answers.enqueue(DialogButton::No);
        // No to the overwrite question must leave the existing bytes as they were.
        const QByteArray before = fileContents(file);
        auto all = sales(QStringLiteral("select codigo, nome NOME, valor from vendas order by rowid"));
        form.exportar_excel(*all, file, 0);
        QCOMPARE(texts(d), QStringList{kOverwriteQuestion});
        QCOMPARE(fileContents(file), before);

        // Yes, and a query that fails half-way: the error goes to the caller,
        // the cursor comes back, the file stays.
        d.messages.clear();
        d.answers.enqueue(DialogButton::Yes);
        // This query fails on the second row. The exception reaches the caller, the wait cursor is
        // reset to the arrow, and the file keeps its earlier contents.
        auto failing = sales(QStringLiteral("select to_number(codigo) n from vendas order by rowid"));
        QVERIFY_THROWS_EXCEPTION(std::exception, form.exportar_excel(*failing, file, 0));
        QCOMPARE(texts(d), QStringList{kOverwriteQuestion});
        QCOMPARE(form.cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(fileContents(file), before);
    }

    // exportar_relatorio opens the window modally on the caller's data, with
    // a hidden report window of its own, and releases both when it closes.
    void exportWindowLifecycle()
    {
        ScriptedDialogs d;
        ui::Application app;
        auto q = sales();
        Listing listing(*q);
        TF_Print_Form5 caller;
        bool checked = false;
        // Polls until the window is up: its creation lets waiting events run
        // before the reference is set.
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            TF_RelatorioExportar* w = F_RelatorioExportar;
            if (w && w->isVisible()) {
                poll.stop();
                // The checks cover a modal window on the caller's own query and report, the column
                // count of 7 passed through, a separate hidden F_Print_Form5 that is not the
                // caller, and the caption, buttons and geometry.
                checked = w->isModal() && w->Q_Registro == q.get() && w->ppRelatorio == &listing.report
                    && w->NumeroTotalColunas == 7 && F_Print_Form5 && F_Print_Form5 != &caller
                    && !F_Print_Form5->isVisible() && w->windowTitle() == QStringLiteral("Exportar")
                    && w->B_Localiza->text() == QStringLiteral("&Salvar")
                    && w->B_Localiza->hint() == QStringLiteral("Salvar") && !w->b_detalhe->isVisible()
                    && !w->b_imprime->isVisible() && w->caminho->width() == 331 && w->caminho->text().isEmpty()
                    && w->b_arquivo->size() == QSize(20, 22);
                // Closing the window ends the modal exportar_relatorio call.
                w->B_Sair->click();
            }
        });
        poll.start();
        caller.exportar_relatorio(q.get(), &listing.report, 7);
        QVERIFY(checked);
        // F_RelatorioExportar is null as soon as the call returns. F_Print_Form5 is reset only
        // once deferred deletes are delivered, which is why the posted events are flushed first.
        QCOMPARE(F_RelatorioExportar, nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(F_Print_Form5, nullptr);
        QVERIFY(d.messages.isEmpty());
    }
};

QTEST_MAIN(TestExport)
#include "tst_export.moc"
