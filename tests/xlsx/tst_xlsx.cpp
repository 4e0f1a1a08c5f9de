// The .xlsx writer on a small fixture: cell types by field type, the sheets
// it leaves, and failures that leave no half-written file.

#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/sqlite_engine.h"
#include "common/sql_fixture.h"
#include "platform/xlsx/xlsx_writer.h"

#include <QDir>
#include <QProcess>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

using namespace platform;

namespace {

struct Cell {
    QString type;  // "n" number, "inlineStr" text
    QString value;
    bool dated = false;  // carries a style (the date format)
    bool formula = false;
};
using Sheet = QMap<QString, Cell>; // "B3" -> cell

QByteArray unzipEntry(const QString& file, const QString& entry)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), file, entry});
    unzip.waitForFinished();
    return unzip.readAllStandardOutput();
}

Sheet readSheet(const QString& file)
{
    Sheet sheet;
    QXmlStreamReader xml(unzipEntry(file, QStringLiteral("xl/worksheets/sheet1.xml")));
    Cell current;
    QString ref;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("c")) {
            ref = xml.attributes().value(QLatin1String("r")).toString();
            current = Cell{xml.attributes().value(QLatin1String("t")).toString(), QString(),
                           xml.attributes().hasAttribute(QLatin1String("s")), false};
            if (current.type.isEmpty())
                current.type = QStringLiteral("n");
        } else if (xml.isStartElement() && xml.name() == QLatin1String("f")) {
            current.formula = true;
        } else if (xml.isStartElement() && (xml.name() == QLatin1String("v") || xml.name() == QLatin1String("t"))) {
            current.value = xml.readElementText();
        } else if (xml.isEndElement() && xml.name() == QLatin1String("c")) {
            sheet.insert(ref, current);
        }
    }
    return sheet;
}

QStringList sheetNames(const QString& file)
{
    QStringList names;
    QXmlStreamReader xml(unzipEntry(file, QStringLiteral("xl/workbook.xml")));
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("sheet"))
            names << xml.attributes().value(QLatin1String("name")).toString();
    return names;
}

} // namespace

class TestXlsx : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<SqlFixture> m_fixture;

    QString out(const QString& name) const { return m_fixture->filePath(name); }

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
        auto q = query(QStringLiteral("select valor, qtd, data, nome from dados order by rowid"));
        writer.exportQuery(*q, out(QStringLiteral("tipos.xlsx")));
        const Sheet s = readSheet(out(QStringLiteral("tipos.xlsx")));

        QCOMPARE(s.value(QStringLiteral("A1")).value, QStringLiteral("valor"));
        QCOMPARE(s.value(QStringLiteral("D1")).value, QStringLiteral("nome"));
        QCOMPARE(s.value(QStringLiteral("A2")).type, QStringLiteral("n"));
        QCOMPARE(s.value(QStringLiteral("A2")).value.toDouble(), 1.25);
        QCOMPARE(s.value(QStringLiteral("B2")).value.toDouble(), 3.0);
        const Cell date = s.value(QStringLiteral("C2"));
        QVERIFY(date.dated);
        QCOMPARE(date.value.toDouble(), toTDateTime(QDateTime(QDate(2024, 1, 31), QTime(13, 45))));
        // Text that looks like a formula stays text.
        QCOMPARE(s.value(QStringLiteral("D2")).type, QStringLiteral("inlineStr"));
        QCOMPARE(s.value(QStringLiteral("D2")).value, QStringLiteral("=1+1"));
        QVERIFY(!s.value(QStringLiteral("D2")).formula);
        QCOMPARE(s.value(QStringLiteral("D4")).value, QStringLiteral("@soma"));
        // Nulls: 0 for numbers and dates, empty text.
        QCOMPARE(s.value(QStringLiteral("A3")).value.toDouble(), 0.0);
        QCOMPARE(s.value(QStringLiteral("B3")).value.toDouble(), 0.0);
        QVERIFY(s.value(QStringLiteral("C3")).dated);
        QCOMPARE(s.value(QStringLiteral("C3")).value.toDouble(), 0.0);
        QVERIFY(s.value(QStringLiteral("D3")).value.isEmpty());
        QCOMPARE(s.value(QStringLiteral("A4")).value.toDouble(), -7.0);
        QVERIFY(q->eof()); // the query is left at its end
    }

    void everyExportAddsAnEmptySheet()
    {
        xlsx::XlsxWriter writer;
        auto q = query(QStringLiteral("select nome from dados where 1 = 0"));
        writer.exportQuery(*q, out(QStringLiteral("vazio.xlsx")));
        QCOMPARE(sheetNames(out(QStringLiteral("vazio.xlsx"))),
                 (QStringList{QStringLiteral("Relatório"), QStringLiteral("Sheet2")}));
        const Sheet s = readSheet(out(QStringLiteral("vazio.xlsx")));
        QCOMPARE(s.size(), 1); // the header row only
        writer.exportQuery(*q, out(QStringLiteral("vazio.xlsx"))); // overwritten without asking
        QCOMPARE(sheetNames(out(QStringLiteral("vazio.xlsx"))).size(), 3);
    }

    void spreadsheetApplicationVariant()
    {
        const QString file = out(QStringLiteral("automacao.xlsx"));
        auto q = query(QStringLiteral("select codigo, data, nome, valor from dados order by rowid"));
        try {
            xlsx::XlsxWriter::exportAsSpreadsheetApplication(*q, file, 3); // the first three fields
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
        const Sheet s = readSheet(file);
        QCOMPARE(s.value(QStringLiteral("A1")).value, QStringLiteral("codigo"));
        QVERIFY(!s.contains(QStringLiteral("D1")));
        QCOMPARE(s.value(QStringLiteral("A2")).type, QStringLiteral("n")); // '10' reads as a number
        QCOMPARE(s.value(QStringLiteral("A3")).value, QStringLiteral("abc"));
        QVERIFY(s.value(QStringLiteral("B2")).dated);
        QCOMPARE(s.value(QStringLiteral("C2")).value, QStringLiteral("=1+1"));
        QVERIFY(!s.value(QStringLiteral("C2")).formula);
        // Widths: the date text (19 characters) + 10.
        QVERIFY(unzipEntry(file, QStringLiteral("xl/worksheets/sheet1.xml")).contains("width=\"29.7"));

        auto empty = query(QStringLiteral("select nome from dados where 1 = 0"));
        xlsx::XlsxWriter::exportAsSpreadsheetApplication(*empty, file, 0);
        QVERIFY(readSheet(file).isEmpty()); // no header for an empty query
    }

    void failuresLeaveNoHalfFile()
    {
        const QString target = out(QStringLiteral("existente.xlsx"));
        QFile existing(target);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("conteúdo anterior");
        existing.close();

        xlsx::XlsxWriter writer;
        // A later row fails to convert in the middle of the export.
        auto q = query(QStringLiteral("select to_number(codigo) n from dados order by rowid"));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, writer.exportQuery(*q, target));
        QFile kept(target);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("conteúdo anterior"));

        auto ok = query(QStringLiteral("select nome from dados"));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, writer.exportQuery(*ok, m_fixture->dir.path()));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 writer.exportQuery(*ok, out(QStringLiteral("nao/existe/arquivo.xlsx"))));
        const QStringList left = QDir(m_fixture->dir.path()).entryList(QDir::Files | QDir::Hidden);
        QVERIFY2(!left.join(QLatin1Char(' ')).contains(QLatin1String(".existente")), qPrintable(left.join(' ')));
    }
};

QTEST_GUILESS_MAIN(TestXlsx)
#include "tst_xlsx.moc"
