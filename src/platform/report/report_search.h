#pragma once

// Find in a report: searches what its pages print (the texts of the
// laid-out pages, page count filled in), with or without regard to case and
// accents, page by page in reading order.
//
// Which pages hold the pattern is kept (a byte per page) once a page has
// been looked at, so going back and forth between matches draws only the
// pages that hold one. Unknown pages are looked at in ascending order, also
// when searching backwards, since the report draws a page fastest right
// after the one before it.

#include <QObject>
#include <QRectF>
#include <QString>
#include <compare>
#include <vector>

namespace platform::report {

class Report;

struct SearchOptions {
    bool matchCase = false;
    bool matchAccents = false;
    bool operator==(const SearchOptions&) const = default;
};

// A text made comparable under the options (case folded, accents dropped),
// with the index in the original text of each of its characters.
struct FoldedText {
    QString text;
    std::vector<int> origin; // one per character of text, then the original's length
};
FoldedText foldText(QStringView text, SearchOptions options);

// A match, or a place to search from: page (1-based, 0 = none), the text
// item on it (-1 = before the page's first item), and the characters of the
// item's printed text. Ordered in reading order.
struct TextMatch {
    int page = 0;
    int item = -1;
    int start = 0;
    int length = 0;

    bool isValid() const { return page > 0 && item >= 0; }
    // The place before everything on `page`.
    static TextMatch startOf(int page) { return TextMatch{page, -1, 0, 0}; }
    auto operator<=>(const TextMatch&) const = default;
};

class ReportSearch : public QObject {
    Q_OBJECT
public:
    // The report must outlive the search. A new page-break pass, or its
    // end (the page count fills in), forgets what is known of the pages.
    explicit ReportSearch(Report& report, QObject* parent = nullptr);

    // A different pattern or options forgets what is known of the pages.
    void setPattern(const QString& pattern, SearchOptions options);
    QString pattern() const { return m_pattern; }
    SearchOptions options() const { return m_options; }

    // The first match after `from` in reading order, going on past the last
    // page counted to the first; invalid when the pages counted hold none
    // (or the pattern is empty). Data errors are thrown.
    TextMatch next(const TextMatch& from);
    // The same backwards.
    TextMatch previous(const TextMatch& from);
    // The matches on a page, in reading order.
    std::vector<TextMatch> matchesOn(int page);

    // Where a match prints on its page (millimetres): the part of its text
    // item's line that the matched characters take.
    QRectF area(const TextMatch& match);

private:
    enum class Known : quint8 { Unknown, Without, With };

    void forget();
    // The page a search from `from` starts on, the table grown to the pages
    // counted so far; 0 when there is nothing to search.
    int startPage(const TextMatch& from);
    // Looks at the unknown pages of the block that ends at `page`.
    void learnPagesBefore(int page);

    Report& m_report;
    QString m_pattern;
    SearchOptions m_options;
    QString m_folded; // the pattern folded under the options
    std::vector<Known> m_pages;
};

} // namespace platform::report
