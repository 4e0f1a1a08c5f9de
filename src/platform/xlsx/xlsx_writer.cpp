#include "xlsx_writer.h"

#include "platform/core/datetime.h"
#include "platform/core/save_file.h"
#include "platform/db/query.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>
#include <stdexcept>
#include <xlsxwriter.h>

namespace platform::xlsx {

namespace {

// Excel keeps at most this many characters in a cell.
constexpr qsizetype kMaxCellText = 32767;

[[noreturn]] void fail(const QString& what)
{
    throw std::runtime_error(what.toStdString());
}

void check(lxw_error error, const char* what)
{
    if (error != LXW_NO_ERROR)
        fail(QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromUtf8(lxw_strerror(error))));
}

struct WorkbookCloser {
    void operator()(lxw_workbook* workbook) const { workbook_close(workbook); }
};
using Workbook = std::unique_ptr<lxw_workbook, WorkbookCloser>;

void writeText(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, const QString& text)
{
    const QByteArray utf8 = text.left(kMaxCellText).toUtf8();
    check(worksheet_write_string(sheet, row, col, utf8.constData(), nullptr), "writing a cell");
}

// An empty text cell (a Null text field). libxlsxwriter writes no cell at
// all for an empty string, so the cell is written with one character and
// then emptied: in constant-memory mode the row being filled holds it as an
// inline string until the next row is started, and the inline rich string
// form writes its text as given (the plain form cannot hold an empty text).
void writeEmptyText(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col)
{
    check(worksheet_write_string(sheet, row, col, "    ", nullptr), "writing a cell");
    lxw_cell* cell = sheet->optimize && sheet->array ? sheet->array[col] : nullptr;
    if (!cell || cell->row_num != row || cell->col_num != col || cell->type != INLINE_STRING_CELL
        || std::strlen(cell->u.string) < 4)
        fail(QStringLiteral("the spreadsheet library does not keep the row as expected: no empty text cell"));
    std::memcpy(cell->u.string, "<t/>", 5); // the same allocation, freed with the cell
    cell->type = INLINE_RICH_STRING_CELL;
}

void writeCell(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, const db::Field& field, lxw_format* dateFormat)
{
    switch (field.dataType()) {
    case db::FieldType::Float:
    case db::FieldType::Integer:
        check(worksheet_write_number(sheet, row, col, field.isNull() ? 0.0 : field.asFloat(), nullptr),
              "writing a cell");
        return;
    case db::FieldType::DateTime:
        // The library's date-time counts days from 30/12/1899, as Excel does.
        check(worksheet_write_number(sheet, row, col, field.isNull() ? 0.0 : field.asDateTime(), dateFormat),
              "writing a cell");
        return;
    default:
        if (const QString text = field.asString(); !text.isEmpty())
            writeText(sheet, row, col, text);
        else
            writeEmptyText(sheet, row, col);
    }
}

void writeData(lxw_worksheet* sheet, db::Query& query, lxw_format* dateFormat)
{
    query.first();
    const int columns = query.fieldCount();
    if (columns > LXW_COL_MAX)
        fail(QStringLiteral("too many columns for a worksheet"));
    for (int c = 0; c < columns; ++c)
        writeText(sheet, 0, lxw_col_t(c), query.field(c).displayLabel());
    lxw_row_t row = 1;
    for (; !query.eof(); query.next(), ++row) {
        if (row >= LXW_ROW_MAX)
            fail(QStringLiteral("too many rows for a worksheet"));
        for (int c = 0; c < columns; ++c)
            writeCell(sheet, row, lxw_col_t(c), query.field(c), dateFormat);
    }
}


// Writes a workbook in place of `path` once complete (see SaveFile).
void saveAtomically(const QString& path, const std::function<void(lxw_workbook*)>& fill)
{
    SaveFile file(path);
    const QByteArray partialName = QFile::encodeName(file.temporaryPath());
    const QByteArray tmpDir = QFile::encodeName(QDir::tempPath());
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = const_cast<char*>(tmpDir.constData());
    options.use_zip64 = LXW_TRUE;
    Workbook workbook(workbook_new_opt(partialName.constData(), &options));
    if (!workbook)
        fail(QStringLiteral("cannot create the workbook"));
    fill(workbook.get());
    check(workbook_close(workbook.release()), "saving the workbook");
    file.commit();
}

lxw_format* dateTimeFormat(lxw_workbook* workbook)
{
    lxw_format* format = workbook_add_format(workbook);
    format_set_num_format(format, "dd/mm/yyyy hh:mm:ss");
    return format;
}

lxw_worksheet* addSheet(lxw_workbook* workbook, const char* name)
{
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, name);
    if (!sheet)
        fail(QStringLiteral("cannot add a sheet"));
    return sheet;
}

} // namespace

void XlsxWriter::exportQuery(db::Query& query, const QString& path)
{
    ++m_emptySheets; // the writer appends a sheet on every export, as it always has
    const int emptySheets = m_emptySheets;
    saveAtomically(path, [&](lxw_workbook* workbook) {
        lxw_worksheet* data = addSheet(workbook, "Relatório");
        writeData(data, query, dateTimeFormat(workbook));
        for (int i = 0; i < emptySheets; ++i)
            addSheet(workbook, nullptr);
    });
}

void XlsxWriter::exportAsSpreadsheetApplication(db::Query& query, const QString& path, int columnCount)
{
    saveAtomically(path, [&](lxw_workbook* workbook) {
        lxw_worksheet* sheet = addSheet(workbook, nullptr);
        lxw_format* dateFormat = dateTimeFormat(workbook);
        const int columns = columnCount == 0 ? query.fieldCount() : columnCount;
        std::vector<double> widths(size_t(std::max(columns, 0)), LXW_DEF_COL_WIDTH);
        query.first();
        for (lxw_row_t row = 1; !query.eof(); query.next(), ++row) {
            if (row >= LXW_ROW_MAX)
                fail(QStringLiteral("too many rows for a worksheet"));
            // The header goes with the first record; rows stream in order.
            for (int c = 0; row == 1 && c < columns; ++c) {
                const QString header = query.field(c).displayLabel(); // a count beyond the fields fails here
                double& width = widths[size_t(c)];
                if (width < header.size())
                    width = double(header.size()) + 3;
                writeText(sheet, 0, lxw_col_t(c), header);
            }
            for (int c = 0; c < columns; ++c) {
                const db::Field& field = query.field(c);
                const QString text = field.asString();
                double& width = widths[size_t(c)];
                if (!field.isNull() && width < text.size())
                    width = double(text.size()) + 10;
                double number = 0;
                TDateTime date = 0;
                if (tryStrToFloat(text, number))
                    check(worksheet_write_number(sheet, row, lxw_col_t(c), field.asFloat(), nullptr), "writing a cell");
                else if (tryStrToDateTime(text, date))
                    check(worksheet_write_number(sheet, row, lxw_col_t(c), field.asDateTime(), dateFormat),
                          "writing a cell");
                else
                    writeText(sheet, row, lxw_col_t(c), text);
            }
        }
        for (int c = 0; c < columns; ++c)
            check(worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), widths[size_t(c)], nullptr),
                  "sizing a column");
    });
}

} // namespace platform::xlsx
