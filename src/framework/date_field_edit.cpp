/*
 * A masked date line edit whose text stays as typed. date() parses it with kFormat and gives
 * nothing for blank or impossible text, and checkTyped() warns and takes the focus back. The
 * calendar popup is built on the first showCalendar() and kept in m_popup and m_calendar. A chosen
 * day comes back through chooseFromCalendar. Together with m_refocusing, focusInEvent selects the
 * whole text only on a new entry.
 */
#include "date_field_edit.h"

#include "platform/ui/dialogs.h"
#include "platform/ui/qt_translations.h"
#include "platform/ui/style_cache.h"

#include <QAction>
#include <QCalendarWidget>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace framework {

namespace {

// Matches the mask's order: two digits of day, two of month, four of year. QDate::fromString
// rejects blanks and impossible days.
const QString kFormat = QStringLiteral("dd/MM/yyyy");

// The calendar's popup: Esc closes it, and it goes with its field.
class CalendarPopup : public QFrame {
public:
    // Qt::Popup closes it on a click outside, and the field as parent destroys it with the field.
    explicit CalendarPopup(QWidget* field) : QFrame(field, Qt::Popup)
    {
        setObjectName(QStringLiteral("DateCalendarPopup"));
        setFrameShape(QFrame::Box);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape) {
            hide();
            return;
        }
        QFrame::keyPressEvent(event);
    }
};

} // namespace

DateFieldEdit::DateFieldEdit(QWidget* parent) : QLineEdit(parent)
{
    // Digits only, with '_' shown for blanks. text() leaves the blanks out but keeps the slashes.
    setInputMask(QStringLiteral("00/00/0000;_"));
    // Characters arrive only as key presses through the mask: no input method composition and no
    // drops.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setAcceptDrops(false);
    QAction* dropDown =
        addAction(platform::ui::standardIcon(this, QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    dropDown->setObjectName(QStringLiteral("dropDownCalendar"));
    dropDown->setToolTip(QStringLiteral("Calendário (Alt+Seta para baixo)"));
    connect(dropDown, &QAction::triggered, this, &DateFieldEdit::showCalendar);
}

bool DateFieldEdit::isBlank() const
{
    QString digits = text();
    // An empty field's text is "//", so nothing is left once the slashes are removed.
    digits.remove(QLatin1Char('/'));
    return digits.trimmed().isEmpty();
}

std::optional<platform::TDateTime> DateFieldEdit::date() const
{
    const QDate day = QDate::fromString(text(), kFormat);
    if (!day.isValid())
        return std::nullopt;
    return platform::toTDateTime(QDateTime(day, QTime(0, 0)));
}

void DateFieldEdit::setDate(std::optional<platform::TDateTime> value)
{
    // The time part is dropped, so 15/03/2024 10:30 shows as 15/03/2024.
    if (value)
        setText(platform::fromTDateTime(platform::dateOf(*value)).date().toString(kFormat));
    else
        clear();
}

bool DateFieldEdit::hasInvalidText() const
{
    // A blank field is no date but still valid, so only "31/02/2024" or a half-typed text answers
    // true here.
    return !isBlank() && !date();
}

bool DateFieldEdit::checkTyped()
{
    if (!hasInvalidText())
        return true;
    const QString shown = text();
    // The mask's text leaves blanks out: "12/__/____" reads "12//".
    const qsizetype firstBlank = displayText().indexOf(QLatin1Char('_'));
    const bool incomplete = firstBlank >= 0;
    platform::ui::showMessage(
        platform::ui::MessageType::Warning,
        incomplete ? QStringLiteral("Data incompleta! Informe dia, mês e ano (dd/mm/aaaa).")
                   : QStringLiteral("\"%1\" não é uma data válida! Informe uma data existente (dd/mm/aaaa).")
                         .arg(shown),
        window());
    // This makes focusInEvent skip its delayed select-all, which would otherwise undo the caret
    // placement below.
    m_refocusing = true;
    setFocus(Qt::OtherFocusReason);
    m_refocusing = false;
    if (incomplete)
        setCursorPosition(int(firstBlank));
    else
        selectAll();
    return false;
}

void DateFieldEdit::showCalendar()
{
    // Built once, then reused on later calls.
    if (!m_popup) {
        auto* popup = new CalendarPopup(this);
        m_calendar = new QCalendarWidget(popup);
        m_calendar->setObjectName(QStringLiteral("calendar"));
        m_calendar->setGridVisible(true);
        auto* layout = new QVBoxLayout(popup);
        layout->setContentsMargins(1, 1, 1, 1);
        layout->addWidget(m_calendar);
        // A double-click or Enter (activated) chooses a day, and so does a single click.
        connect(m_calendar, &QCalendarWidget::activated, this, &DateFieldEdit::chooseFromCalendar);
        connect(m_calendar, &QCalendarWidget::clicked, this, &DateFieldEdit::chooseFromCalendar);
        m_popup = popup;
    }
    // Months and days named in the language the library speaks.
    m_calendar->setLocale(platform::ui::QtTranslations::languageLocale());
    const std::optional<platform::TDateTime> held = date();
    m_calendar->setSelectedDate(held ? platform::fromTDateTime(*held).date() : QDate::currentDate());
    // The popup is sized first, so the height and width used for placing it are its real ones.
    m_popup->adjustSize();
    // Below the field, or above it where the screen ends.
    QPoint at = mapToGlobal(QPoint(0, height()));
    if (const QScreen* where = screen()) {
        const QRect room = where->availableGeometry();
        // For example, with the field's bottom at 900, a popup 200 high and the screen's bottom at
        // 1040, 1100 is past 1040, so the popup's top goes to the field's top minus 200.
        if (at.y() + m_popup->height() > room.bottom())
            at.setY(mapToGlobal(QPoint(0, 0)).y() - m_popup->height());
        // qMax keeps the upper bound at the left edge or beyond, for a popup wider than the
        // screen.
        at.setX(qBound(room.left(), at.x(), qMax(room.left(), room.right() - m_popup->width())));
    }
    m_popup->move(at);
    m_popup->show();
    m_calendar->setFocus(Qt::PopupFocusReason);
}

void DateFieldEdit::chooseFromCalendar(const QDate& day)
{
    m_popup->hide();
    setText(day.toString(kFormat));
    // PopupFocusReason makes focusInEvent skip its delayed selection; the selection is made right
    // here instead.
    setFocus(Qt::PopupFocusReason);
    selectAll();
}

void DateFieldEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    if (m_refocusing || event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
        return; // back after a check, from the calendar or from another window: not a new entry
    // After the click that brought the focus has placed the caret.
    QTimer::singleShot(0, this, [this] {
        // The focus may have moved on before the timer fires; then nothing is selected.
        if (hasFocus())
            selectAll();
    });
}

void DateFieldEdit::keyPressEvent(QKeyEvent* event)
{
    const bool altDown = event->key() == Qt::Key_Down && event->modifiers().testFlag(Qt::AltModifier);
    // Alt+Down counts with other modifiers too, but F4 only alone; either press is consumed here.
    if (altDown || (event->key() == Qt::Key_F4 && event->modifiers() == Qt::NoModifier)) {
        showCalendar();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

} // namespace framework
