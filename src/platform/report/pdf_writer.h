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
// file through QPdfWriter, with the fonts embedded and the text
// extractable. Lays the report out first when it is not. Throws ReportError
// when the file cannot be written, and data errors as they come.
void writePdf(Report& report, const QString& fileName, int fromPage = 1, int toPage = -1);

} // namespace platform::report
