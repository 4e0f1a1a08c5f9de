#include "pdf_writer.h"

#include "report.h"
#include "report_error.h"

#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>

namespace platform::report {

QPageLayout pageLayoutOf(const PageSetup& setup)
{
    const QPageSize paper(QSizeF(setup.paperWidth, setup.paperHeight), QPageSize::Millimeter, QString(),
                          QPageSize::FuzzyMatch);
    const auto orientation =
        setup.orientation == Orientation::Landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
    return QPageLayout(paper, orientation, QMarginsF(), QPageLayout::Millimeter);
}

void writePdf(Report& report, const QString& fileName, int fromPage, int toPage)
{
    if (!report.isLaidOut())
        report.layout();
    const int count = report.pageCount();
    const int from = std::max(1, fromPage);
    const int to = toPage < 0 ? count : std::min(count, toPage);

    QPdfWriter writer(fileName);
    writer.setTitle(report.definition().documentName);
    writer.setCreator(QStringLiteral("Report engine"));
    writer.setPageLayout(pageLayoutOf(report.definition().page));
    QPainter painter;
    if (!painter.begin(&writer))
        throw ReportError(QStringLiteral("Cannot write the file '%1'").arg(fileName));
    try {
        for (int number = from; number <= to; ++number) {
            if (number > from)
                writer.newPage();
            report.paintPage(painter, number);
        }
    } catch (...) {
        painter.end();
        QFile::remove(fileName);
        throw;
    }
    if (!painter.end())
        throw ReportError(QStringLiteral("Cannot write the file '%1'").arg(fileName));
}

} // namespace platform::report
