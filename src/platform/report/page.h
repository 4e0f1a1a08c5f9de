#pragma once

// A laid-out page: what prints where, in millimetres from the paper's
// top-left corner. Every device paints from this model, and tests read it.

#include "platform/report/report_definition.h"

#include <QImage>
#include <QLineF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace platform::report {

struct PageItem {
    enum class Kind : quint8 { Text, Line, Rect, Image };
    // Parts of a system variable's text filled in later: the page number
    // when the band is placed, the page count once the page-break pass is
    // complete ("%1" and "%2" in the text until then).
    enum Pending : quint8 { PendingNone = 0, PendingPageNumber = 1, PendingPageCount = 2, PendingRepeat = 4 };

    Kind kind = Kind::Text;
    Align align = Align::Left;
    bool clip = false; // text: glyphs outside the rectangle's width are left out
    quint8 pending = PendingNone;
    int font = -1;     // index into Report::fonts()
    int element = -1;  // the element that printed it (Report::elementName)
    int band = -1;     // the band it belongs to (Report::bandName)
    QRectF rect;       // text box, rectangle or picture; a line runs from topLeft to bottomRight
    QString text;
    QRgb color = 0xff000000;  // text, line or outline colour
    QRgb fill = 0;            // rectangle or text background; 0 = none
    double lineWidth = 0;     // millimetres; 0 = no outline
    QImage image;             // null for a picture that did not decode

    QLineF line() const { return {rect.topLeft(), rect.bottomRight()}; }
    // The text as it prints, given the page count ("?" while unknown).
    QString displayText(const QString& pageCount) const
    {
        return pending & PendingPageCount ? QString(text).replace(QLatin1String("%2"), pageCount) : text;
    }
};

struct Page {
    int number = 0; // 1-based
    QSizeF size;    // millimetres
    std::vector<PageItem> items;

    // The texts of the page in painting order (tests and search).
    QStringList texts() const
    {
        QStringList out;
        for (const PageItem& item : items)
            if (item.kind == PageItem::Kind::Text)
                out << item.text;
        return out;
    }
};

using PagePtr = std::shared_ptr<const Page>;

} // namespace platform::report
