/*
 * Turns a report's output settings into printed pages. printToDevice looks the settings' device
 * name up in a fixed table, ignoring case, and calls that device's function. The printer device
 * lays the report out if needed and may run the print dialog. It then narrows the dialog's range
 * choice to a span of existing pages. A PDF file chosen in the dialog goes to writePdf; any other
 * output is painted page by page through a QPainter on the QPrinter.
 */
#include "platform/report/widgets/report_printer.h"

#include "platform/report/output/pdf/pdf_writer.h"
#include "platform/report/report.h"
#include "platform/report/report_error.h"
#include "platform/ui/dialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QStandardPaths>
#include <algorithm>

namespace platform::report {

namespace {

struct PageSpan {
    int from;
    int to;
};

// Maps the dialog's range choice to 1-based page numbers without clamping. A range with no end
// (toPage 0) runs to the last page, e.g. from 3 with count 10 gives 3..10. A current page of 0,
// meaning none is shown, falls back to every page, as do the other choices.
PageSpan chosenPages(const QPrinter& printer, int count, int currentPage)
{
    switch (printer.printRange()) {
    case QPrinter::PageRange:
        if (printer.fromPage() > 0)
            return {printer.fromPage(), printer.toPage() > 0 ? printer.toPage() : count};
        break;
    case QPrinter::CurrentPage:
        if (currentPage > 0)
            return {currentPage, currentPage};
        break;
    case QPrinter::AllPages:
    case QPrinter::Selection:
        break;
    }
    return {1, count};
}

} // namespace

bool printToPrinter(Report& report, QWidget* parent, int currentPage)
{
    if (!report.isLaidOut())
        report.layout();
    const int count = report.pageCount();
    const ReportDefinition& definition = report.definition();

    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(definition.documentName);
    printer.setFullPage(true);
    printer.setPageLayout(pageLayoutOf(definition.page));
    // Starts the dialog with pages 1 to count, which needs the page count the layout above
    // produced.
    printer.setFromTo(1, count);
    printer.setPrintRange(QPrinter::AllPages);
    if (report.output().showPrintDialog) {
        // The dialog's file for printing to PDF; a printer, when there is
        // one, stays the choice.
        printer.setOutputFileName(defaultPdfFileName(report));
        printer.setOutputFormat(QPrinter::NativeFormat);
        if (!platform::ui::dialogs().printDialog(printer, parent))
            return false;
    }

    PageSpan span = chosenPages(printer, count, currentPage);
    // Clamping keeps a typed range inside the report, e.g. 5..99 on 12 pages becomes 5..12; a span
    // that is empty after it, such as 15..20 on 12 pages, prints nothing and still returns true.
    span.from = std::max(1, span.from);
    span.to = std::min(count, span.to);
    if (span.from > span.to)
        return true;
    // The PDF writer gets the same span, so the dialog's range holds for file output too.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        writePdf(report, printer.outputFileName(), span.from, span.to);
        return true;
    }

    QPainter painter;
    // A printer that refuses to start throws instead of returning false, since false is kept for a
    // cancelled dialog.
    if (!painter.begin(&printer))
        throw ReportError(QStringLiteral("The printer could not start printing \"%1\"").arg(definition.documentName));
    for (int number = span.from; number <= span.to; ++number) {
        // The new page goes only between pages, so no blank sheet leads.
        if (number > span.from)
            printer.newPage();
        report.paintPage(painter, number);
    }
    painter.end();
    return true;
}

QString defaultPdfFileName(const Report& report)
{
    QString file = report.output().textFileName;
    if (file.isEmpty())
        file = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                   .filePath(report.definition().documentName + QStringLiteral(".pdf"));
    const QFileInfo info(file);
    if (!info.absoluteDir().exists()) // no documents folder on this machine
        return QDir::home().filePath(info.fileName());
    return info.absoluteFilePath();
}

namespace {

bool printOnPrinter(Report& report, QWidget* parent)
{
    return printToPrinter(report, parent);
}

bool printToPdfFile(Report& report, QWidget* /*parent*/)
{
    const QString& fileName = report.output().textFileName;
    if (fileName.isEmpty())
        throw ReportError(QStringLiteral("No file name for the PDF output"));
    writePdf(report, fileName);
    return true;
}

// The devices a report's output settings name (in any case). One without a
// print function draws through a viewer (ReportViewer::generate).
struct Device {
    QLatin1String name;
    bool (*print)(Report& report, QWidget* parent);
};

// Lookup is linear and first-match; the Screen entry lets printToDevice tell an unknown name from
// one that needs a viewer.
constexpr Device kDevices[] = {
    {QLatin1String("Screen"), nullptr},
    {QLatin1String("Printer"), printOnPrinter},
    {QLatin1String("PDFFile"), printToPdfFile},
};

const Device* deviceNamed(const QString& name)
{
    for (const Device& device : kDevices)
        if (name.compare(device.name, Qt::CaseInsensitive) == 0)
            return &device;
    return nullptr;
}

} // namespace

bool printToDevice(Report& report, QWidget* parent)
{
    const QString& name = report.output().deviceType;
    const Device* device = deviceNamed(name);
    if (!device)
        throw ReportError(QStringLiteral("There is no device \"%1\"").arg(name));
    if (!device->print)
        throw ReportError(QStringLiteral("The device \"%1\" prints only through a viewer").arg(name));
    return device->print(report, parent);
}

} // namespace platform::report
