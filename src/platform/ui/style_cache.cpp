#include "style_cache.h"

#include "application.h"

#include <QApplication>
#include <QHash>
#include <QWidget>
#include <memory>

namespace platform::ui {

namespace {

// The icons made for the library's windows, kept by the library's
// application object so that they go with the library at its release.
class StandardIcons : public QObject {
public:
    static constexpr const char* kName = "ven111_StandardIcons";

    StandardIcons() { setObjectName(QLatin1String(kName)); }

    static StandardIcons* of(Application* app)
    {
        // Only this class takes the name.
        if (QObject* found = app->findChild<QObject*>(QLatin1String(kName), Qt::FindDirectChildrenOnly))
            return static_cast<StandardIcons*>(found);
        return app->adopt(std::make_unique<StandardIcons>());
    }

    QIcon icon(const QStyle* style, QStyle::StandardPixmap which)
    {
        const QString key = style->name() + QLatin1Char('/') + QString::number(int(which));
        auto found = m_icons.constFind(key);
        if (found == m_icons.constEnd())
            found = m_icons.insert(key, style->standardIcon(which));
        return *found;
    }

private:
    QHash<QString, QIcon> m_icons;
};

} // namespace

QIcon standardIcon(const QWidget* widget, QStyle::StandardPixmap which)
{
    const QStyle* style = widget ? widget->style() : QApplication::style();
    if (Application* app = Application::instance())
        return StandardIcons::of(app)->icon(style, which);
    return style->standardIcon(which); // outside the library's lifetime: nowhere to keep it
}

void applyPalette(QWidget* widget, const QPalette& palette)
{
    if (palette == widget->palette())
        return;
    const QWidget* parent = widget->parentWidget();
    const QPalette inherited = widget->isWindow() || !parent ? QApplication::palette(widget) : parent->palette();
    widget->setPalette(palette == inherited ? QPalette() : palette); // an empty palette: inherit again
}

QPalette applicationPaletteWith(QPalette::ColorRole role, const QColor& color)
{
    // A palette assigned, not changed, keeps its identity: each one made here
    // is handed out until the application's palette changes.
    static QHash<QPair<int, QRgb>, QPalette> made;
    static qint64 basis = 0;
    const QPalette application = QApplication::palette();
    if (application.cacheKey() != basis) {
        made.clear();
        basis = application.cacheKey();
    }
    const QPair<int, QRgb> key(int(role), color.rgba());
    auto found = made.constFind(key);
    if (found == made.constEnd()) {
        QPalette palette = application;
        palette.setColor(QPalette::Active, role, color);
        palette.setColor(QPalette::Inactive, role, color);
        found = made.insert(key, palette);
    }
    return *found;
}

} // namespace platform::ui
