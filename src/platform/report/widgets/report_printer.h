#pragma once

#include <QString>

class QWidget;

namespace platform::report {

class Report;

// The "Printer" device: the print dialog first (through the dialog seam,
// unless the report's output settings turn it off; Qt's dialog always offers
// printing to a PDF file, named defaultPdfFileName() unless changed), then
// the chosen pages — all, a page range, or `currentPage` — on a QPrinter at
// its full page. When the dialog's output is a PDF file, the pages go to it
// through the "PDFFile" device's writer instead. Lays the report out first
// when it is not. False when the dialog was cancelled.
bool printToPrinter(Report& report, QWidget* parent = nullptr, int currentPage = 0);

// Where a PDF of the report goes unless the user says otherwise: the
// report's output file when it names one, otherwise the document name in
// the user's documents folder; in the home folder when that folder is
// missing.
QString defaultPdfFileName(const Report& report);

// Prints on the report's own device (Report::output(), its name in any
// case): "Printer" as above, "PDFFile" to the output file name. "Screen"
// needs a viewer (ReportViewer::generate) and throws ReportError here, as
// does a name no device has.
bool printToDevice(Report& report, QWidget* parent = nullptr);

} // namespace platform::report
