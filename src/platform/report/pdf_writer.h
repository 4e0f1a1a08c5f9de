#pragma once

#include <QPageLayout>
#include <QString>

namespace platform::report {

class Report;
struct PageSetup;

// The paper of a report for a printer or PDF writer: its size and
// orientation with no margins (the report places everything itself).
QPageLayout pageLayoutOf(const PageSetup& setup);

// The "PDFFile" device: writes pages from..to (all by default) to a PDF
// file, with the fonts embedded as subsets and the text extractable. Pages
// go straight from the page model to PDF operators (see pdf_writer.cpp);
// a document whose fonts cannot be embedded that way (outlines other than
// TrueType) goes through QPdfWriter instead. Lays the report out first when
// it is not. Throws ReportError when the file cannot be written, and data
// errors as they come; either way no file is left behind.
void writePdf(Report& report, const QString& fileName, int fromPage = 1, int toPage = -1);

} // namespace platform::report
