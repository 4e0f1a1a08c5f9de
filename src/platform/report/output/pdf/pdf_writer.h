#pragma once

#include <QDateTime>
#include <QPageLayout>
#include <QString>

namespace platform::report {

class Report;
struct PageSetup;

// The paper of a report for a printer or PDF writer: its size and
// orientation with no margins (the report places everything itself).
QPageLayout pageLayoutOf(const PageSetup& setup);

struct PdfOptions {
    int fromPage = 1;
    int toPage = -1; // -1: the last page
    // 1: everything on the caller's thread. 2: the caller lays out the
    // pages while a worker draws, compresses and writes them, in order —
    // the same file, byte for byte. 0: two where the machine has two cores.
    int threads = 0;
    // When the document says it was made (and what its identifier is
    // derived from, with the file name); invalid: now.
    QDateTime created;
};

// The "PDFFile" device: writes pages from..to (all by default) to a PDF
// file, with the fonts embedded as subsets and the text extractable. Pages
// go straight from the page model to PDF operators (see pdf_writer.cpp);
// a document whose fonts cannot be embedded that way (outlines other than
// TrueType) goes through QPdfWriter instead. Lays the report out first when
// it is not. Throws ReportError when the file cannot be written, and data
// errors as they come; either way no file is left behind. The report's
// layout and data stay on the caller's thread.
void writePdf(Report& report, const QString& fileName, int fromPage = 1, int toPage = -1);
void writePdf(Report& report, const QString& fileName, const PdfOptions& options);

} // namespace platform::report
