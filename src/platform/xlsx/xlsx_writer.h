#pragma once

#include <QString>

namespace platform::db { class Query; }

namespace platform::xlsx {

// The spreadsheet-writer component of a report window: writes the rows of a
// query as an .xlsx workbook. The first sheet, "Relatório", holds a header row
// of display names and one row per record, typed by the field: numbers for
// float and integer fields (Null as 0), date-time cells for dates (Null as the
// date-time 0), text for everything else (Null as an empty text cell,
// never a formula). Behind it the workbook carries one empty sheet more for each
// export made through the same writer.
//
// Rows stream from the query into the file (constant memory). The workbook is
// written to a temporary file beside the target and renamed over it only
// once complete, so a failure leaves no half-written file behind and an
// existing file untouched. Every failure throws std::runtime_error.
class XlsxWriter {
public:
    void exportQuery(db::Query& query, const QString& path);

    // The older export a spreadsheet application used to fill: one sheet,
    // the first columnCount fields (all when 0), a header row written with
    // the first record (so none for an empty query), each cell a number when
    // its text reads as one under the library's locale, else a date when it
    // reads as one, else text; columns widened to fit (header length + 3,
    // value length + 10). Same file guarantees as exportQuery.
    static void exportAsSpreadsheetApplication(db::Query& query, const QString& path, int columnCount);

    // Empty sheets the next save carries behind the data sheet.
    int emptySheetCount() const { return m_emptySheets; }

private:
    int m_emptySheets = 0;
};

} // namespace platform::xlsx
