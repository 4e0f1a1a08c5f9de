// The .xlsx writer on a small fixture: cell types by field type, the sheets
// it leaves, and failures that leave no half-written file.

#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/sqlite_engine.h"
#include "common/sql_fixture.h"
#include "common/xlsx_reader.h"
#include "platform/xlsx/xlsx_writer.h"

#include <QDir>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QtTest>

using namespace platform;

// Runs the .xlsx writer against one shared SQLite fixture and checks the written files through the
// test reader helpers (readSheet, sheetNames, unzipEntry).
class TestXlsx : public QObject {
    Q_OBJECT

private:
    // Created in initTestCase and released in cleanupTestCase; out() and query() depend on it, so
    // they are only usable between those two slots.
    std::unique_ptr<SqlFixture> m_fixture;

    QString out(const QString& name) const { return m_fixture->filePath(name); }

    // Returns a query that is already opened, so each test starts from a fresh cursor and leaves
    // the shared fixture's other queries untouched.
    std::unique_ptr<db::Query> query(const QString& sql)
    {
        auto q = std::make_unique<db::Query>();
        q->setSqlText(sql);
        q->open();
        return q;
    }

private slots:
    void initTestCase()
    {
        // Row 2 is NULL in every column but codigo, and nome holds text that starts like a
        // formula; codigo mixes numeric text ('10', '2') with 'abc', which later makes to_number
        // fail on the second row.
        m_fixture = std::make_unique<SqlFixture>(QStringLiteral("xlsx"), QStringLiteral(
            "CREATE TABLE dados (valor NUMBER, qtd INTEGER, data DATE, nome VARCHAR2(20), codigo VARCHAR2(5));"
            "INSERT INTO dados VALUES (1.25, 3, '2024-01-31 13:45:00', '=1+1', '10');"
            "INSERT INTO dados VALUES (NULL, NULL, NULL, NULL, 'abc');"
            "INSERT INTO dados VALUES (-7, 1, '1999-12-31 00:00:00', '@soma', '2');"));
    }

    void cleanupTestCase()
    {
        m_fixture.reset();
    }

    void cellsAreTypedByField()
    {
        xlsx::XlsxWriter writer;
        // Ordering by rowid keeps insert order, so sheet row 2 is the first INSERT, row 3 the NULL
        // row and row 4 the third; row 1 is the header of field names.
        auto q = query(QStringLiteral("select valor, qtd, data, nome from dados order by rowid"));
        writer.exportQuery(*q, out(QStringLiteral("tipos.xlsx")));
        const Sheet s = readSheet(out(QStringLiteral("tipos.xlsx")));

        QCOMPARE(s.value(QStringLiteral("A1")).value, QStringLiteral("valor"));
        QCOMPARE(s.value(QStringLiteral("D1")).value, QStringLiteral("nome"));
        QCOMPARE(s.value(QStringLiteral("A2")).type, QStringLiteral("n"));
        QCOMPARE(s.value(QStringLiteral("A2")).value.toDouble(), 1.25);
        QCOMPARE(s.value(QStringLiteral("B2")).value.toDouble(), 3.0);
        const SheetCell date = s.value(QStringLiteral("C2"));
        QVERIFY(date.styled);
        // The date cell carries a style and stores the serial number that toTDateTime gives for
        // the same date and time, not a text.
        QCOMPARE(date.value.toDouble(), toTDateTime(QDateTime(QDate(2024, 1, 31), QTime(13, 45))));
        // Text that looks like a formula stays text.
        QCOMPARE(s.value(QStringLiteral("D2")).type, QStringLiteral("inlineStr"));
        QCOMPARE(s.value(QStringLiteral("D2")).value, QStringLiteral("=1+1"));
        QVERIFY(!s.value(QStringLiteral("D2")).formula);
        QCOMPARE(s.value(QStringLiteral("D4")).value, QStringLiteral("@soma"));
        // Nulls: 0 for numbers and dates, empty text.
        QCOMPARE(s.value(QStringLiteral("A3")).value.toDouble(), 0.0);
        QCOMPARE(s.value(QStringLiteral("B3")).value.toDouble(), 0.0);
        QVERIFY(s.value(QStringLiteral("C3")).styled);
        QCOMPARE(s.value(QStringLiteral("C3")).value.toDouble(), 0.0);
        // A Null text is an empty text cell, not a missing one.
        QVERIFY(s.contains(QStringLiteral("D3")));
        QCOMPARE(s.value(QStringLiteral("D3")).type, QStringLiteral("inlineStr"));
        QVERIFY(s.value(QStringLiteral("D3")).value.isEmpty());
        QVERIFY(!s.value(QStringLiteral("D3")).formula);
        QCOMPARE(s.value(QStringLiteral("A4")).value.toDouble(), -7.0);
        // The export walks the query to its end and does not rewind it afterwards.
        QVERIFY(q->eof()); // the query is left at its end
    }

    // Null texts side by side and in the rows around them: each an empty
    // text cell, the cells around them as they were.
    void nullTextsAreEmptyTextCells()
    {
        xlsx::XlsxWriter writer;
        // Selecting nome twice puts two NULL text cells next to each other in A3 and B3, with
        // codigo 'abc' beside them in C3.
        auto q = query(QStringLiteral("select nome, nome nome2, codigo from dados order by rowid"));
        writer.exportQuery(*q, out(QStringLiteral("vazios.xlsx")));
        const Sheet s = readSheet(out(QStringLiteral("vazios.xlsx")));
        for (const char* ref : {"A3", "B3"}) {
            const QString cell = QString::fromLatin1(ref);
            QVERIFY2(s.contains(cell), ref);
            QCOMPARE(s.value(cell).type, QStringLiteral("inlineStr"));
            QVERIFY2(s.value(cell).value.isEmpty(), ref);
        }
        QCOMPARE(s.value(QStringLiteral("C3")).value, QStringLiteral("abc"));
        QCOMPARE(s.value(QStringLiteral("B2")).value, QStringLiteral("=1+1"));
        QCOMPARE(s.value(QStringLiteral("A4")).value, QStringLiteral("@soma"));
        // Three header cells plus three rows of three columns gives 12; a skipped NULL cell would
        // make this smaller.
        QCOMPARE(s.size(), 12); // header and three rows of three
    }

    void everyExportAddsAnEmptySheet()
    {
        xlsx::XlsxWriter writer;
        // No rows come back, but the field list is still known, so only the header can be written.
        auto q = query(QStringLiteral("select nome from dados where 1 = 0"));
        writer.exportQuery(*q, out(QStringLiteral("vazio.xlsx")));
        // The data goes to the sheet named Relatório and the writer adds Sheet2 beside it.
        QCOMPARE(sheetNames(out(QStringLiteral("vazio.xlsx"))),
                 (QStringList{QStringLiteral("Relatório"), QStringLiteral("Sheet2")}));
        const Sheet s = readSheet(out(QStringLiteral("vazio.xlsx")));
        QCOMPARE(s.size(), 1); // the header row only
        // The same writer object writes the same path again; the existing file is replaced without
        // any prompt.
        writer.exportQuery(*q, out(QStringLiteral("vazio.xlsx"))); // overwritten without asking
        // After a second export through one writer the file lists three sheet names, one more than
        // after the first.
        QCOMPARE(sheetNames(out(QStringLiteral("vazio.xlsx"))).size(), 3);
    }

    void spreadsheetApplicationVariant()
    {
        const QString file = out(QStringLiteral("automacao.xlsx"));
        auto q = query(QStringLiteral("select codigo, data, nome, valor from dados order by rowid"));
        try {
            // A static call with no writer instance; the third argument caps the exported fields,
            // so valor in column D is left out.
            xlsx::XlsxWriter::exportAsSpreadsheetApplication(*q, file, 3); // the first three fields
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
        const Sheet s = readSheet(file);
        QCOMPARE(s.value(QStringLiteral("A1")).value, QStringLiteral("codigo"));
        QVERIFY(!s.contains(QStringLiteral("D1")));
        // Unlike exportQuery, which types cells by field, this variant stores the numeric-looking
        // text '10' as a number while 'abc' stays text.
        QCOMPARE(s.value(QStringLiteral("A2")).type, QStringLiteral("n")); // '10' reads as a number
        QCOMPARE(s.value(QStringLiteral("A3")).value, QStringLiteral("abc"));
        QVERIFY(s.value(QStringLiteral("B2")).styled);
        QCOMPARE(s.value(QStringLiteral("C2")).value, QStringLiteral("=1+1"));
        QVERIFY(!s.value(QStringLiteral("C2")).formula);
        // Widths: the date text (19 characters) + 10.
        QVERIFY(unzipEntry(file, QStringLiteral("xl/worksheets/sheet1.xml")).contains("width=\"29.7"));

        auto empty = query(QStringLiteral("select nome from dados where 1 = 0"));
        // With an empty query and a count of 0 the sheet has no cells at all, so unlike
        // exportQuery not even the header is written.
        xlsx::XlsxWriter::exportAsSpreadsheetApplication(*empty, file, 0);
        QVERIFY(readSheet(file).isEmpty()); // no header for an empty query
    }

    void failuresLeaveNoHalfFile()
    {
        // The target already holds known bytes, which a failed export must leave exactly as they
        // were.
        const QString target = out(QStringLiteral("existente.xlsx"));
        QFile existing(target);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("conteúdo anterior");
        existing.close();

        xlsx::XlsxWriter writer;
        // A later row fails to convert in the middle of the export.
        auto q = query(QStringLiteral("select to_number(codigo) n from dados order by rowid"));
        // Row 1 converts but row 2 ('abc') does not, so the failure comes after some data has been
        // written, and it surfaces as std::runtime_error.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, writer.exportQuery(*q, target));
        QFile kept(target);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("conteúdo anterior"));

        auto ok = query(QStringLiteral("select nome from dados"));
        // The fixture directory itself is passed as the target file, which cannot be written as a
        // file.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, writer.exportQuery(*ok, m_fixture->dir.path()));
        // The parent folders of this path do not exist, so the export has to fail before writing.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 writer.exportQuery(*ok, out(QStringLiteral("nao/existe/arquivo.xlsx"))));
        // Hidden files are listed too, so a leftover dot-prefixed temporary would still be caught.
        const QStringList left = QDir(m_fixture->dir.path()).entryList(QDir::Files | QDir::Hidden);
        QVERIFY2(!left.join(QLatin1Char(' ')).contains(QLatin1String(".existente")), qPrintable(left.join(' ')));
    }
};

// Runs the slots without a GUI application; initTestCase runs before the tests and cleanupTestCase
// after them.
QTEST_GUILESS_MAIN(TestXlsx)
#include "tst_xlsx.moc"
