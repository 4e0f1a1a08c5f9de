#pragma once

// A banded report as a plain value: paper, bands, groups and the elements on
// each band, all measured in millimetres from the band's top-left corner
// (the printable area's left edge). The engine (report.h) lays it out into
// pages; nothing here refers to a caller's objects except the before-print
// callbacks.

#include <QColor>
#include <QImage>
#include <QString>
#include <functional>
#include <variant>
#include <vector>

namespace platform::report {

class BandEvent;

enum class Align { Left, Center, Right };

struct Font {
    QString family = QStringLiteral("Arial");
    double size = 8; // points
    bool bold = false;
    bool italic = false;

    bool operator==(const Font&) const = default;
};

struct TextStyle {
    Font font;
    Align align = Align::Left;
    QColor color = Qt::black;
    // Fully transparent (the default) leaves the band's background showing.
    QColor background = Qt::transparent;
};

// Position and size in millimetres, relative to the band.
struct Frame {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
};

// Fixed text. Auto-sized labels are never cut at their frame: they grow away
// from their alignment edge.
struct Label {
    QString name;
    Frame frame;
    TextStyle style;
    QString text;
    bool autoSize = true;
};

// A column of the current row as one line of text, cut at its frame. A
// number is never cut: wider than its frame, it prints in a smaller size of
// its font, half a point at a time down to six points, and only past that
// grows away from its alignment edge (sums alike). Numbers take the display
// format ("#,0.00;-#,0.00", see number_format.h); dates print in the
// library's date format; other values as they come.
struct DataText {
    QString name;
    Frame frame;
    TextStyle style;
    QString field;
    QString displayFormat;
    // Not printed again while the text repeats from the line printed before.
    bool suppressRepeats = false;
    // With suppressRepeats: the first line of each page prints it anyway.
    bool reprintOnNewPage = false;
};

// The sum of a column over the printed detail lines. It restarts after the
// footer of resetGroup (a group's name); an empty resetGroup never resets.
struct SumText {
    QString name;
    Frame frame;
    TextStyle style;
    QString field;
    QString displayFormat;
    QString resetGroup;
};

enum class SystemVariable { PageNumber, PageCount, PageDescription, PrintDate, PrintTime, PrintDateTime };

struct SystemText {
    QString name;
    Frame frame;
    TextStyle style;
    SystemVariable variable = SystemVariable::PageNumber;
    bool autoSize = true;
};

// Word-wrapped text: the column `field` of the current row, or `text` when no
// field is given. A stretching memo grows its band to fit all its lines.
struct Memo {
    QString name;
    Frame frame;
    TextStyle style;
    QString field;
    QString text;
    bool stretch = true;
};

// A straight line from the frame's top-left to its bottom-right corner: a
// frame of height 0 is a horizontal rule, of width 0 a vertical one.
struct Rule {
    QString name;
    Frame frame;
    double weight = 0.75; // points
    QColor color = Qt::black;
    // A vertical rule that reaches the bottom of a band grown by a memo.
    bool stretchWithBand = false;
};

struct Box {
    QString name;
    Frame frame;
    QColor fill = Qt::transparent;
    bool outline = true;
    double outlineWeight = 0.75; // points
    QColor outlineColor = Qt::black;
    bool stretchWithBand = false;
};

// A picture stretched into its frame (aspect ratio not kept): `image`, or the
// bytes of the column `field`. Bytes that do not decode leave the box empty.
struct Picture {
    QString name;
    Frame frame;
    QImage image;
    QString field;
};

using Element = std::variant<Label, DataText, SumText, SystemText, Memo, Rule, Box, Picture>;

// Called before the band prints, with the band's row; it may change the
// visibility of any band and the contents of any named element. It runs
// again whenever a page is rendered, and may run more than once for one
// line (layout, keeping groups together, each rendering), so it must depend
// only on the row and on the caller's settings.
using BeforePrint = std::function<void(BandEvent&)>;

struct Band {
    QString name;
    double height = 0;
    bool visible = true;
    std::vector<Element> elements;
    BeforePrint beforePrint;
};

// A group breaks whenever the value of breakField changes between two rows;
// its header prints before its first line, its footer after its last one.
struct Group {
    QString name;
    QString breakField;
    // Starts a new page when the whole group does not fit on the rest of
    // this page but fits on an empty one.
    bool keepTogether = false;
    Band header;
    Band footer;
};

enum class Orientation { Portrait, Landscape };

struct PageSetup {
    // The paper as it is held upright; Landscape turns it.
    double paperWidth = 210.0;
    double paperHeight = 297.0;
    Orientation orientation = Orientation::Portrait;
    double marginLeft = 6.35;
    double marginTop = 6.35;
    double marginRight = 6.35;
    double marginBottom = 6.35;

    double pageWidth() const { return orientation == Orientation::Portrait ? paperWidth : paperHeight; }
    double pageHeight() const { return orientation == Orientation::Portrait ? paperHeight : paperWidth; }
    double printableWidth() const { return pageWidth() - marginLeft - marginRight; }
};

// Where printing goes: "Screen" (a viewer), "Printer" or "PDFFile" — the
// report's starting settings; Report::setOutput changes them per run.
struct OutputSettings {
    QString deviceType = QStringLiteral("Screen");
    bool showPrintDialog = true;
    bool allowPrintToFile = false;
    QString textFileName; // the PDF written by the "PDFFile" device
};

// Shorthands for writing definitions: Arial text of a size and style, and
// a label.
inline TextStyle arial(double size, bool bold = false, bool italic = false, Align align = Align::Left)
{
    TextStyle style;
    style.font.family = QStringLiteral("Arial");
    style.font.size = size;
    style.font.bold = bold;
    style.font.italic = italic;
    style.align = align;
    return style;
}

inline Label label(const QString& text, Frame frame, TextStyle style, const QString& name = {})
{
    Label l;
    l.name = name;
    l.text = text;
    l.frame = frame;
    l.style = style;
    return l;
}

struct ReportDefinition {
    QString documentName = QStringLiteral("Report");
    PageSetup page;
    OutputSettings output;
    // The page description system variable: %1 page number, %2 page count.
    QString pageDescriptionFormat = QStringLiteral("Página %1 de %2");

    Band pageHeader;
    Band detail;
    std::vector<Group> groups; // outermost first
    Band summary;
    Band pageFooter;
};

} // namespace platform::report
