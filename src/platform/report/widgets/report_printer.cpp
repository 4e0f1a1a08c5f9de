#include "report_printer.h"

#include "platform/report/pdf_writer.h"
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
    span.from = std::max(1, span.from);
    span.to = std::min(count, span.to);
    if (span.from > span.to)
        return true;
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        writePdf(report, printer.outputFileName(), span.from, span.to);
        return true;
    }

    QPainter painter;
    if (!painter.begin(&printer))
        throw ReportError(QStringLiteral("The printer could not start printing \"%1\"").arg(definition.documentName));
    for (int number = span.from; number <= span.to; ++number) {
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

bool printToDevice(Report& report, QWidget* parent)
{
    const OutputSettings& output = report.output();
    if (output.deviceType.compare(QLatin1String("Printer"), Qt::CaseInsensitive) == 0)
        return printToPrinter(report, parent);
    if (output.deviceType.compare(QLatin1String("PDFFile"), Qt::CaseInsensitive) == 0) {
        if (output.textFileName.isEmpty())
            throw ReportError(QStringLiteral("No file name for the PDF output"));
        writePdf(report, output.textFileName);
        return true;
    }
    throw ReportError(QStringLiteral("The device \"%1\" prints only through a viewer").arg(output.deviceType));
}

} // namespace platform::report
