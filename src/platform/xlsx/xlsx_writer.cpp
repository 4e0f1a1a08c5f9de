#include "xlsx_writer.h"

#include "platform/db/query.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cstdio>
#include <memory>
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
        writeText(sheet, row, col, field.asString());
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

} // namespace

void XlsxWriter::exportQuery(db::Query& query, const QString& path)
{
    ++m_emptySheets; // the writer appends a sheet on every export, as it always has

    const QFileInfo target(path);
    if (target.isDir())
        fail(QStringLiteral("'%1' is a folder").arg(path));
    QTemporaryFile partial(target.absolutePath() + QStringLiteral("/.") + target.fileName()
                           + QStringLiteral(".XXXXXX"));
    if (!partial.open())
        fail(QStringLiteral("cannot write in '%1': %2").arg(target.absolutePath(), partial.errorString()));
    partial.close();

    const QByteArray partialName = QFile::encodeName(partial.fileName());
    const QByteArray tmpDir = QFile::encodeName(QDir::tempPath());
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = const_cast<char*>(tmpDir.constData());
    options.use_zip64 = LXW_TRUE;
    Workbook workbook(workbook_new_opt(partialName.constData(), &options));
    if (!workbook)
        fail(QStringLiteral("cannot create the workbook"));

    lxw_worksheet* data = workbook_add_worksheet(workbook.get(), "Relatório");
    lxw_format* dateFormat = workbook_add_format(workbook.get());
    format_set_num_format(dateFormat, "dd/mm/yyyy hh:mm:ss");
    if (!data)
        fail(QStringLiteral("cannot add the data sheet"));
    writeData(data, query, dateFormat);
    for (int i = 0; i < m_emptySheets; ++i)
        if (!workbook_add_worksheet(workbook.get(), nullptr))
            fail(QStringLiteral("cannot add a sheet"));

    check(workbook_close(workbook.release()), "saving the workbook");
    // Replace the target only with a complete file, in one step.
    if (std::rename(partialName.constData(), QFile::encodeName(path).constData()) != 0)
        fail(QStringLiteral("cannot write '%1'").arg(path));
    partial.setAutoRemove(false);
}

} // namespace platform::xlsx
