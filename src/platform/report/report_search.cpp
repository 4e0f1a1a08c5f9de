/*
 * Searches the text a report's pages print for a pattern, ignoring case or accents as the options
 * say. foldText lowers ASCII in place, folds other characters below U+0250 through tables built
 * once and the rest one code point or surrogate pair at a time, and keeps for each folded
 * character the index it came from, so matches found in folded text map back to printed
 * characters. ReportSearch records for each counted page whether it holds the pattern; next and
 * previous go round the pages and render only pages not known to lack it, and area measures a
 * match with the report's fonts.
 */
#include "platform/report/report_search.h"

#include "platform/report/output/font_cache.h"
#include "platform/report/report.h"

#include <algorithm>
#include <array>

namespace platform::report {

namespace {

// Unknown pages looked at in one go (in ascending order) when a backward
// search reaches them.
constexpr int kPagesLearntBackwards = 64;

// Characters up to the end of Latin Extended-B fold through a table built
// once: the accented letters of the languages the reports are printed in.
constexpr char16_t kTabledEnd = 0x250;

// Decomposition comes first and drops the combining marks, so "É" with neither option becomes "E"
// and then "e"; a lone combining mark folds to nothing.
QString foldPiece(const QString& piece, SearchOptions options)
{
    QString folded = piece;
    if (!options.matchAccents) {
        folded = folded.normalized(QString::NormalizationForm_D);
        folded.removeIf([](QChar c) { return c.isMark(); });
    }
    if (!options.matchCase)
        folded = folded.toCaseFolded();
    return folded;
}

const QString& tabledFold(char16_t c, SearchOptions options)
{
    using Table = std::array<QString, kTabledEnd>;
    // There are four tables, one per combination of the options, with matchCase as bit 0 and
    // matchAccents as bit 1 both here and at the lookup below; they are built on first use.
    static const std::array<Table, 4> tables = [] {
        std::array<Table, 4> built;
        for (int combination = 0; combination < 4; ++combination) {
            const SearchOptions each{(combination & 1) != 0, (combination & 2) != 0};
            for (char16_t code = 0; code < kTabledEnd; ++code)
                built[size_t(combination)][code] = foldPiece(QString(QChar(code)), each);
        }
        return built;
    }();
    return tables[size_t((options.matchCase ? 1 : 0) | (options.matchAccents ? 2 : 0))][c];
}

} // namespace

FoldedText foldText(QStringView text, SearchOptions options)
{
    FoldedText out;
    out.text.reserve(text.size());
    out.origin.reserve(size_t(text.size()) + 1);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            out.text.append(!options.matchCase && c >= 'A' && c <= 'Z' ? QChar(c + ('a' - 'A')) : QChar(c));
            out.origin.push_back(int(i));
            continue;
        }
        const bool pair = QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const QString folded = c < kTabledEnd
            ? tabledFold(c, options)
            : foldPiece(text.mid(i, pair ? 2 : 1).toString(), options);
        // Every folded character points back to the start of its source character, so a character
        // that folds into several gives them all one origin, and one that folds into nothing
        // leaves no entry.
        for (QChar f : folded) {
            out.text.append(f);
            out.origin.push_back(int(i));
        }
        if (pair)
            ++i;
    }
    out.origin.push_back(int(text.size()));
    return out;
}

ReportSearch::ReportSearch(Report& report, QObject* parent) : QObject(parent), m_report(report)
{
    // The start of a pass brings new rows and its end turns the printed page count from "?" into a
    // number, so what was known of the pages no longer holds at either point.
    connect(&report, &Report::layoutStarted, this, &ReportSearch::forget);
    connect(&report, &Report::layoutFinished, this, &ReportSearch::forget);
}

void ReportSearch::setPattern(const QString& pattern, SearchOptions options)
{
    if (pattern == m_pattern && options == m_options)
        return;
    m_pattern = pattern;
    m_options = options;
    m_folded = foldText(pattern, options).text;
    forget();
}

void ReportSearch::forget()
{
    m_pages.clear();
}

std::vector<TextMatch> ReportSearch::matchesOn(int number)
{
    std::vector<TextMatch> found;
    const PagePtr page = m_folded.isEmpty() ? nullptr : m_report.page(number);
    if (!page)
        return found;
    // Texts are compared as they print, with the page count as pageCountText gives it, "?" while
    // the pass goes on.
    const QString pageCount = m_report.pageCountText();
    for (size_t i = 0; i < page->items.size(); ++i) {
        const PageItem& item = page->items[i];
        if (item.kind != PageItem::Kind::Text)
            continue;
        const FoldedText shown = foldText(item.displayText(pageCount), m_options);
        // Each search resumes past the end of the last match, so matches never overlap: "aa" in
        // "aaaa" matches at 0 and 2.
        for (qsizetype at = shown.text.indexOf(m_folded); at >= 0;
             at = shown.text.indexOf(m_folded, at + m_folded.size())) {
            // Folded positions map back through origin: for "Café" searched as "cafe", origin is
            // 0,1,2,3,4, so the match starts at 0 and ends at 4; a match inside one character's
            // expansion has its end equal to its start and still gets length 1.
            const int start = shown.origin[size_t(at)];
            const int end = std::max(start + 1, shown.origin[size_t(at + m_folded.size())]);
            found.push_back({number, int(i), start, end - start});
        }
    }
    if (m_pages.size() < size_t(m_report.pageCount()))
        m_pages.resize(size_t(m_report.pageCount()), Known::Unknown);
    m_pages[size_t(number - 1)] = found.empty() ? Known::Without : Known::With;
    return found;
}

void ReportSearch::learnPagesBefore(int page)
{
    // Up to 64 pages ending at `page` are looked at in ascending order, skipping known ones, so a
    // backward search makes the report render forward; the table must already cover `page`.
    for (int number = std::max(1, page - kPagesLearntBackwards + 1); number <= page; ++number)
        if (m_pages[size_t(number - 1)] == Known::Unknown)
            matchesOn(number);
}

int ReportSearch::startPage(const TextMatch& from)
{
    const int count = m_report.pageCount();
    if (m_folded.isEmpty() || count == 0)
        return 0;
    m_pages.resize(size_t(count), Known::Unknown);
    return std::clamp(from.page, 1, count);
}

TextMatch ReportSearch::next(const TextMatch& from)
{
    const int first = startPage(from);
    if (first == 0)
        return {};
    const int count = int(m_pages.size());
    const TextMatch after = from.page == first ? from : TextMatch::startOf(first);
    // The start page after `from`, the pages after it, then from the first
    // page round to the start page again (its part before `from`).
    for (int step = 0; step <= count; ++step) {
        // Taking count + 1 steps visits the start page twice: with count 5 and first 4, the pages
        // are 4, 5, 1, 2, 3, 4, and only the last visit takes matches at or before `from`, so a
        // lone match is found again.
        const int number = (first - 1 + step) % count + 1;
        if (m_pages[size_t(number - 1)] == Known::Without)
            continue;
        for (const TextMatch& match : matchesOn(number))
            if (step > 0 || match > after)
                return match;
    }
    return {};
}

TextMatch ReportSearch::previous(const TextMatch& from)
{
    const int first = startPage(from);
    if (first == 0)
        return {};
    const int count = int(m_pages.size());
    const TextMatch before = from.page == first ? from : TextMatch{first + 1, -1, 0, 0};
    for (int step = 0; step <= count; ++step) {
        // Adding count before the second modulo keeps the index positive past page 1: with count 5
        // and first 2, the pages are 2, 1, 5, 4, 3, 2.
        const int number = ((first - 1 - step) % count + count) % count + 1;
        // An unknown page brings in its whole block, so the pages met next going backwards are
        // mostly known already.
        if (m_pages[size_t(number - 1)] == Known::Unknown)
            learnPagesBefore(number);
        if (m_pages[size_t(number - 1)] == Known::Without)
            continue;
        const std::vector<TextMatch> matches = matchesOn(number);
        for (auto match = matches.rbegin(); match != matches.rend(); ++match)
            if (step > 0 || *match < before)
                return *match;
    }
    return {};
}

QRectF ReportSearch::area(const TextMatch& match)
{
    const PagePtr page = match.isValid() ? m_report.page(match.page) : nullptr;
    if (!page || size_t(match.item) >= page->items.size())
        return {};
    const PageItem& item = page->items[size_t(match.item)];
    if (item.font < 0)
        return item.rect;
    FontCache& fonts = m_report.fonts();
    const QString shown = item.displayText(m_report.pageCountText());
    // The widths of the text before the match and of the text through its end, added to where the
    // aligned line starts, give the match's left and right edges.
    const double x = alignedLeft(item.rect, fonts.width(item.font, shown), item.align);
    const double left = x + fonts.width(item.font, QStringView(shown).left(match.start));
    const double right = x + fonts.width(item.font, QStringView(shown).left(match.start + match.length));
    const double height = std::min(item.rect.height(), fonts.lineHeight(item.font));
    QRectF area(left, item.rect.top(), right - left, height);
    // A clipped item cuts its text at the frame, so the area stops there too.
    if (item.clip)
        area.setRight(std::min(area.right(), item.rect.right()));
    return area;
}

} // namespace platform::report
