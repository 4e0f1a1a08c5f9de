#pragma once

#include "platform/core/datetime.h"

#include <QLineEdit>
#include <QPointer>
#include <optional>

class QCalendarWidget;

namespace framework {

// A date field that may be empty: masked input "dd/mm/yyyy", no time part,
// and a drop-down calendar (the arrow at its right, or Alt+Down or F4 in
// the field). The whole text is selected when the field is entered, so
// typing replaces the date.
//
// What is typed is never replaced behind the user's back: a text that is no
// date (an impossible day such as 31/02/2024, or a half-typed "12/__/____")
// stays as typed and reads as no date, until checkTyped() tells the user and
// puts the focus back in the field. A window calls it from the field's exit
// check.
class DateFieldEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DateFieldEdit(QWidget* parent = nullptr);

    // The date typed, without time; none while the field is empty or holds
    // a text that is no date.
    std::optional<platform::TDateTime> date() const;
    // Shows the day of `value` (its time part dropped); none empties the field.
    void setDate(std::optional<platform::TDateTime> value);

    // The text holds something, yet no date.
    bool hasInvalidText() const;
    // True for an empty field or a date. Otherwise shows a warning saying
    // what is wrong, gives the focus back to the field (the caret at the
    // first blank of a half-typed date, an impossible one selected) and
    // answers false.
    bool checkTyped();

    // Opens the calendar below the field, on the date it holds (today when
    // none); choosing a day there sets it, Esc closes it unchanged.
    void showCalendar();
    QCalendarWidget* calendar() const { return m_calendar; }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool isBlank() const;
    void chooseFromCalendar(const QDate& day);

    QPointer<QWidget> m_popup;
    QCalendarWidget* m_calendar = nullptr;
    bool m_refocusing = false; // the check gives the focus back: no new entry
};

} // namespace framework
