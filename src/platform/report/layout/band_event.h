#pragma once

#include "platform/report/run/data_pipeline.h"

#include <QImage>
#include <QString>

namespace platform::report {

namespace detail {
class CompiledReport;
struct SequencerState;
class BandBuilder;
class ImageCache;
} // namespace detail

// What a before-print callback sees: the band's row, and the switches it may
// set. Names are those of the definition's bands and elements; an unknown
// name throws ReportError.
class BandEvent {
public:
    // The row the band prints with: the current line for the detail and the
    // group headers, the group's last line for a group footer, the page's
    // first line for the page header, its last line for the page footer and
    // the last line for the summary. Invalid when the report has no rows.
    const Row& row() const { return m_row; }
    // For the page header and footer; 0 for the other bands, whose page is
    // not known when they are prepared.
    int pageNumber() const { return m_pageNumber; }
    QString bandName() const;

    void setVisible(bool visible);
    void setBandVisible(const QString& band, bool visible);
    bool isBandVisible(const QString& band) const;
    void setText(const QString& element, const QString& text);
    void setImage(const QString& element, const QImage& image);
    void setElementVisible(const QString& element, bool visible);

private:
    friend class detail::BandBuilder;
    BandEvent(const detail::CompiledReport& report, detail::SequencerState& state, detail::ImageCache& images,
              const Row& row, int band, int pageNumber)
        : m_report(report), m_state(state), m_images(images), m_row(row), m_band(band), m_pageNumber(pageNumber)
    {
    }

    const detail::CompiledReport& m_report;
    detail::SequencerState& m_state;
    detail::ImageCache& m_images;
    const Row& m_row;
    int m_band;
    int m_pageNumber;
};

} // namespace platform::report
