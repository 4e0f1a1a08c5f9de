#pragma once

// Reading back a written workbook without the writer: its parts unzipped
// (unzip) and the sheet's XML read cell by cell.

#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

// One part of the workbook's zip container; empty when it cannot be read.
inline QByteArray unzipEntry(const QString& file, const QString& entry)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), file, entry});
    unzip.waitForFinished();
    return unzip.readAllStandardOutput();
}

struct SheetCell {
    QString type;         // "n" number, "inlineStr"/"s"/"str" text
    QString value;        // what its <v> or <t> holds
    bool styled = false;  // carries a style (dates: their number format)
    bool formula = false;
};
using Sheet = QMap<QString, SheetCell>; // "B3" -> cell

// The first sheet's cells, by reference; none when its XML does not read.
inline Sheet readSheet(const QString& file)
{
    Sheet sheet;
    QXmlStreamReader xml(unzipEntry(file, QStringLiteral("xl/worksheets/sheet1.xml")));
    SheetCell current;
    QString ref;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("c")) {
            ref = xml.attributes().value(QLatin1String("r")).toString();
            current = SheetCell{xml.attributes().value(QLatin1String("t")).toString(), QString(),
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
    return xml.hasError() ? Sheet() : sheet;
}

// The workbook's sheet names, in order.
inline QStringList sheetNames(const QString& file)
{
    QStringList names;
    QXmlStreamReader xml(unzipEntry(file, QStringLiteral("xl/workbook.xml")));
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("sheet"))
            names << xml.attributes().value(QLatin1String("name")).toString();
    return names;
}
