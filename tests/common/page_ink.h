#pragma once

// Where a laid-out page leaves ink, in millimetres: the glyph boxes of each
// text as the devices place them, the stroke of each rule. overprints()
// names every text whose ink runs into a rule or into another text.

#include "platform/report/output/font_cache.h"
#include "platform/report/page.h"
#include "platform/report/report.h"

#include <QGlyphRun>
#include <QRectF>
#include <QStringList>
#include <algorithm>
#include <vector>

namespace pageink {

using namespace platform::report;

// The union of the text's glyph boxes, placed as the devices place them.
inline QRectF textInk(FontCache& fonts, const PageItem& item, const QString& pageCount)
{
    const QString text = item.displayText(pageCount);
    QRectF ink;
    const auto add = [&](const QRawFont& font, const QList<quint32>& glyphs, const QList<QPointF>& positions) {
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            const QRectF box = font.boundingRect(glyphs[i]).translated(positions[i]);
            if (!box.isEmpty())
                ink |= QRectF(box.topLeft() / kPaintUnitsPerMm, box.bottomRight() / kPaintUnitsPerMm);
        }
    };
    GlyphBatch batch;
    if (fonts.appendGlyphs(item.font, text, item.rect, item.align, item.clip, batch)) {
        add(fonts.paintFont(item.font), batch.glyphs, batch.positions);
        return ink;
    }
    const QPointF origin(alignedLeft(item.rect, fonts.width(item.font, text), item.align),
                         item.rect.top() + fonts.ascent(item.font));
    for (const QGlyphRun& run : fonts.fallbackRuns(item.font, text, origin))
        add(run.rawFont(), run.glyphIndexes(), run.positions());
    return ink;
}

// A rule's stroke: its width across, and half of it beyond each end (square caps).
inline QRectF ruleInk(const PageItem& item)
{
    const double half = item.lineWidth / 2;
    return QRectF(item.rect.topLeft(), item.rect.bottomRight()).normalized().adjusted(-half, -half, half, half);
}

// "page 3: '1.234,56' (qty) runs into rule (rule60)", one line per overlap.
inline QStringList overprints(Report& report, const Page& page)
{
    struct Ink {
        QRectF box;
        const PageItem* item;
    };
    std::vector<Ink> texts;
    std::vector<Ink> rules;
    for (const PageItem& item : page.items) {
        if (item.kind == PageItem::Kind::Text && item.font >= 0)
            texts.push_back({textInk(report.fonts(), item, report.pageCountText()), &item});
        else if (item.kind == PageItem::Kind::Line && item.lineWidth > 0)
            rules.push_back({ruleInk(item), &item});
    }
    const auto name = [&](const Ink& ink) {
        const QString element = report.elementName(ink.item->element);
        return ink.item->kind == PageItem::Kind::Text
                   ? QStringLiteral("'%1' (%2)").arg(ink.item->displayText(report.pageCountText()), element)
                   : QStringLiteral("rule (%1)").arg(element);
    };
    QStringList found;
    for (size_t i = 0; i < texts.size(); ++i) {
        const auto report = [&](const Ink& other) {
            if (texts[i].box.intersects(other.box))
                found << QStringLiteral("page %1: %2 runs into %3").arg(page.number).arg(name(texts[i]), name(other));
        };
        std::for_each(rules.begin(), rules.end(), report);
        std::for_each(texts.begin() + qsizetype(i) + 1, texts.end(), report);
    }
    return found;
}

} // namespace pageink
