#include "form.h"

#include "keys.h"
#include "platform/ui/guard.h"
#include "platform/ui/style_cache.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScreen>
#include <QTableView>
#include <QTextEdit>
#include <algorithm>
#include <cstdlib>

namespace framework {

Form::Form(QWidget* parent) : QDialog(parent)
{
    setFont(legacyFont(11));
    QPalette colours = palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        colours.setColor(group, QPalette::Window, colours.color(group, QPalette::Button)); // the button face
    platform::ui::applyPalette(this, colours);
    setBorderIcons(true, true);
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        m_focusTracking = connect(app, &QApplication::focusChanged, this, &Form::applicationFocusChanged);
}

Form::~Form()
{
    // QDialog's destructor hides the window, which moves the focus: this
    // part of the window is gone by then.
    disconnect(m_focusTracking);
    if (m_previewing) {
        if (QCoreApplication* app = QCoreApplication::instance())
            app->removeEventFilter(this);
    }
}

void Form::setKeyPreview(bool on)
{
    m_keyPreview = on;
    followKeyPreview(isVisible());
}

// The application-wide filter that sees the keys before the focused control
// is there only while the window is visible and previews keys: a hidden
// window (a modeless one closed, say) adds nothing to every event of the
// host.
void Form::followKeyPreview(bool visible)
{
    QCoreApplication* app = QCoreApplication::instance();
    const bool wanted = app && m_keyPreview && visible;
    if (wanted == m_previewing)
        return;
    if (wanted)
        app->installEventFilter(this);
    else if (app)
        app->removeEventFilter(this);
    m_previewing = wanted;
}

QWidget* Form::activeControl() const
{
    QWidget* focused = focusWidget();
    return focused == this ? nullptr : focused;
}

void Form::setActiveControl(QWidget* control)
{
    QWidget* left = activeControl();
    if (control == left)
        return;
    m_focused = control; // the focus change that follows is this one, not a new exit
    if (control)
        control->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
    runExits(left, control ? control : this);
}

void Form::bindExit(QWidget* field, std::function<void(QObject* Sender)> handler)
{
    std::erase_if(m_exits, [field](const Exit& exit) { return exit.field == field || exit.field.isNull(); });
    if (handler)
        m_exits.push_back({field, std::move(handler)});
}

const Form::Exit* Form::exitOf(const QWidget* field) const
{
    for (const Exit& exit : m_exits) {
        if (exit.field == field)
            return &exit;
    }
    return nullptr;
}

void Form::applicationFocusChanged(QWidget* /*old*/, QWidget* now)
{
    if (!now || now->window() != this)
        return; // another window took the focus: nothing was left here
    QWidget* left = m_focused.data();
    m_focused = now == this ? nullptr : now;
    if (left != now)
        runExits(left, now);
}

void Form::runExits(QWidget* left, QWidget* entered)
{
    if (!left || m_runningExits)
        return;
    // The controls left, innermost first: the field and the containers of
    // it that do not also contain the control entered.
    std::vector<QPointer<QWidget>> leftControls;
    for (QWidget* w = left; w && w != this; w = w->parentWidget()) {
        if (w == entered || w->isAncestorOf(entered))
            break;
        if (exitOf(w))
            leftControls.emplace_back(w);
    }
    m_runningExits = true;
    const auto done = qScopeGuard([this] { m_runningExits = false; });
    for (const QPointer<QWidget>& control : leftControls) {
        const Exit* exit = control ? exitOf(control) : nullptr;
        if (!exit)
            continue;
        const auto handler = exit->handler; // a handler may rebind exits
        QWidget* field = control.data();
        platform::ui::runGuarded(field, [&] { handler(field); });
    }
}

bool Form::eventFilter(QObject* watched, QEvent* event)
{
    if (m_previewing && event->type() == QEvent::KeyPress && watched->isWidgetType())
        return previewKey(static_cast<QWidget*>(watched), static_cast<QKeyEvent*>(event));
    return QDialog::eventFilter(watched, event);
}

bool Form::previewKey(QWidget* receiver, QKeyEvent* event)
{
    // The filter sits on the application, so it sees the key once for the
    // focused control and again for each parent it propagates to: only the
    // first delivery, inside this window, counts.
    QWidget* target = focusWidget() ? focusWidget() : this;
    if (receiver != target || receiver->window() != this)
        return false;
    if (event->modifiers().testFlag(Qt::AltModifier))
        return false; // a menu or accelerator key, not a typed character
    QChar key;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        key = event->modifiers().testFlag(Qt::ControlModifier) ? QChar(u'\n') : QChar(u'\r');
    } else {
        const int typed = typedCharacter(*event);
        if (typed < 0)
            return false; // not a typed character
        key = QChar(char16_t(typed));
    }
    emit keyPress(key);
    return key.isNull();
}

void Form::keyPressEvent(QKeyEvent* event)
{
    // Skips QDialog's handling: Esc does not reject and Enter presses no
    // default button.
    QWidget::keyPressEvent(event);
}

void Form::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    followKeyPreview(true);
    if (event->spontaneous())
        return; // restored from minimized: not a new show
    if (!m_positioned) {
        centreOnScreen();
        m_positioned = true;
    }
    emit shown();
}

void Form::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    if (!event->spontaneous()) // minimized windows keep theirs
        followKeyPreview(false);
}

void Form::centreOnScreen()
{
    const QScreen* where = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!where)
        return;
    const QRect available = where->availableGeometry();
    const QSize size = frameGeometry().size();
    m_placedAt = cascaded(available.center() - QPoint(size.width() / 2, size.height() / 2), available);
    move(*m_placedAt);
}

// A window whose place another visible window of the library already takes
// (a second modeless report window, say) goes a step down and right of it,
// as window managers cascade, back to the area's corner where it would leave
// the screen. A place is taken where another window was put, or where its
// frame is now; a window not yet on the screen knows no frame of its own.
QPoint Form::cascaded(QPoint place, const QRect& available) const
{
    constexpr int kStep = 24;
    const auto near = [](const QPoint& a, const QPoint& b) {
        return std::abs(a.x() - b.x()) < kStep / 2 && std::abs(a.y() - b.y()) < kStep / 2;
    };
    const auto taken = [this, &near](const QPoint& at) {
        const QWidgetList windows = QApplication::topLevelWidgets();
        return std::any_of(windows.begin(), windows.end(), [this, &near, at](const QWidget* window) {
            const auto* other = qobject_cast<const Form*>(window);
            return other && other != this && other->isVisible()
                && ((other->m_placedAt && near(*other->m_placedAt, at)) || near(other->frameGeometry().topLeft(), at));
        });
    };
    const QSize size = frameGeometry().size();
    for (int step = 0; step < 64 && taken(place); ++step) {
        place += QPoint(kStep, kStep);
        if (place.x() + size.width() > available.right() || place.y() + size.height() > available.bottom())
            place = available.topLeft();
    }
    return place;
}

void Form::setClientSize(int width, int height)
{
    if (m_fixedBorder)
        setFixedSize(width, height);
    else
        resize(width, height);
}

void Form::setFixedBorder(bool fixed)
{
    m_fixedBorder = fixed;
    if (fixed) {
        setFixedSize(size());
    } else {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
}

void Form::setBorderIcons(bool minimize, bool maximize)
{
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowCloseButtonHint;
    if (minimize)
        flags |= Qt::WindowMinimizeButtonHint;
    if (maximize)
        flags |= Qt::WindowMaximizeButtonHint;
    setWindowFlags(flags);
}

void Form::setFontColor(const QColor& color)
{
    // Disabled texts keep the style's greyed colour.
    QPalette colours = palette();
    colours.setColor(QPalette::Active, QPalette::WindowText, color);
    colours.setColor(QPalette::Inactive, QPalette::WindowText, color);
    platform::ui::applyPalette(this, colours);
}

void Form::selectNextControl()
{
    focusNextPrevChild(true);
}

namespace {

void selectNextColumn(QTableView& grid)
{
    const QAbstractItemModel* model = grid.model();
    const int columns = model ? model->columnCount() : 0;
    const QModelIndex current = grid.currentIndex();
    if (columns == 0 || !current.isValid())
        return;
    int column = current.column();
    for (int step = 0; step < columns; ++step) {
        column = (column + 1) % columns;
        if (!grid.isColumnHidden(column))
            break;
    }
    grid.setCurrentIndex(model->index(current.row(), column));
}

bool isMemo(const QWidget* control)
{
    return qobject_cast<const QPlainTextEdit*>(control) || qobject_cast<const QTextEdit*>(control);
}

} // namespace

void applyEnterRule(Form& form, QChar& key)
{
    if (key != u'\r')
        return;
    QWidget* active = form.activeControl();
    if (auto* grid = qobject_cast<QTableView*>(active)) {
        selectNextColumn(*grid);
        return;
    }
    if (isMemo(active))
        return;
    key = QChar();
    form.selectNextControl();
}

QFont legacyFont(int pixelHeight, bool bold)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

} // namespace framework
