// The numeric edit box, driven with real key presses and mouse clicks under
// the library's separators: decimal "," and thousands ".".

#include "common/scripted_dialogs.h"
#include "framework/numedit.h"
#include "platform/core/datetime.h"
#include "platform/ui/application.h"
#include "platform/ui/guard.h"

#include <QAction>
#include <QClipboard>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace {

// A window's handlers for the box's events, named as windows name them.
class Handlers : public QObject {
public:
    // Every key code the keyDown handler received, in arrival order, including keys it then
    // dropped, so a test can check that the handler saw each key before any filtering.
    QList<int> keysDown;
    // Key code the keyDown handler turns into 0, which makes the box discard that key; the default
    // of -1 matches no key, so nothing is dropped unless a test sets it.
    int dropKey = -1;
    // The keyPress handler swaps this character for replaceWith before the box sees it; setting
    // replaceWith to QChar() makes the box discard the character without a beep.
    QChar replaceFrom;
    QChar replaceWith;
    // When set, the keyDown handler throws after logging the key, so the exception hook test can
    // see that the key still arrived first.
    bool throwOnKeyDown = false;

    // Logs the key before it throws or drops anything, so keysDown lists thrown and dropped keys
    // too; writing 0 through the reference is what tells the box to ignore the key.
    void NumEdit1KeyDown(QObject*, int& Key, Qt::KeyboardModifiers)
    {
        keysDown << Key;
        if (throwOnKeyDown)
            throw std::runtime_error("key handler failed");
        if (Key == dropKey)
            Key = 0;
    }
    // The character arrives by reference, so changing it changes what the box inserts: with 'a'
    // mapped to '7', typing "15a" (5 dropped) leaves "17".
    void NumEdit1KeyPress(QObject*, QChar& Key)
    {
        if (Key == replaceFrom)
            Key = replaceWith;
    }
};

// Where the dark pixels (the text) of a rendered box lie, the frame left out.
struct Ink {
    // A value of -1 means no dark pixel was found, and width() then reports 0 rather than a
    // negative span.
    int left = -1;
    int right = -1;
    int width() const { return left < 0 ? 0 : right - left + 1; }
};

// Scans columns left to right and stops each column at its first pixel darker than mid-grey (qGray
// < 128), so left ends up as the first inked column and right as the last; ink in columns 10 to 40
// gives width 31. The 3-pixel margin keeps the frame out of the count.
Ink inkOf(QWidget* widget)
{
    const QImage image = widget->grab().toImage();
    Ink ink;
    constexpr int frame = 3;
    for (int x = frame; x < image.width() - frame; ++x)
        for (int y = frame; y < image.height() - frame; ++y)
            if (qGray(image.pixel(x, y)) < 128) {
                if (ink.left < 0)
                    ink.left = x;
                ink.right = x;
                break;
            }
    return ink;
}

} // namespace

// Each test gets a fresh shown window from init(), with a plain line edit above the box, so a Tab
// from m_other enters the box and a Tab from the box goes back to m_other; the comma/point
// separators are set once for the whole run.
class TestNumEdit : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptedDialogs> m_dialogs;
    // Owns m_other and m_edit as child widgets; cleanup() deletes it, and with it both raw
    // pointers, which stay invalid until the next init() recreates them.
    std::unique_ptr<QWidget> m_window;
    TNumEdit* m_edit = nullptr;
    QLineEdit* m_other = nullptr;
    // Format settings as they were before the run, put back by cleanupTestCase so the changed
    // separators do not outlive these tests.
    platform::FormatSettings m_savedSettings;

    // The box focused, then given its text and selection as a test starts.
    void focusWith(int decimals, const QString& text, int selStart, int selLength)
    {
        // Decimals come first and the text is set only after focusing: entering the box rewrites
        // and selects its text, so setting the text afterwards keeps the exact string a row gives
        // and replaces that entry selection with the row's caret or selection.
        m_edit->setDecimals(decimals);
        m_edit->setFocus();
        QVERIFY(m_edit->hasFocus());
        m_edit->setText(text);
        if (selLength > 0)
            m_edit->setSelection(selStart, selLength);
        else
            m_edit->setCursorPosition(selStart);
    }

private slots:
    void initTestCase()
    {
        // The separators are global settings shared by every box; all rows below assume decimal
        // ',' and thousands '.'.
        m_savedSettings = platform::formatSettings();
        platform::formatSettings().decimalSeparator = QLatin1Char(',');
        platform::formatSettings().thousandSeparator = QLatin1Char('.');
    }
    void cleanupTestCase() { platform::formatSettings() = m_savedSettings; }

    void init()
    {
        // A new ScriptedDialogs for each test; the tests compare its beeps against counts made
        // within that test alone.
        m_dialogs = std::make_unique<ScriptedDialogs>();
        m_window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(m_window.get());
        m_other = new QLineEdit(m_window.get());
        m_edit = new TNumEdit(m_window.get());
        // Fixed at 160 by 26 so the painting test can give its reference line edits exactly the
        // same size.
        m_edit->setFixedSize(160, 26);
        layout->addWidget(m_other);
        layout->addWidget(m_edit);
        // The window must be active before focus can be given; focus then goes to m_other so every
        // test starts with the box unfocused and not yet entered.
        m_window->show();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        m_other->setFocus();
        QVERIFY(m_other->hasFocus());
    }
    void cleanup()
    {
        m_window.reset();
        m_dialogs.reset();
    }

    // A standalone box with no parent and never shown, so these are the values a new box starts
    // with: two decimals, right alignment, separators on, and no range (min and max both 0).
    void defaults()
    {
        TNumEdit edit;
        QCOMPARE(edit.decimals(), 2);
        QCOMPARE(edit.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
        QVERIFY(edit.showSeparator());
        QVERIFY(edit.minValue() == 0 && edit.maxValue() == 0);
        QCOMPARE(double(edit.value()), 0.0);
        QCOMPARE(edit.property("Decimals").toInt(), 2);
        // Setting the "Value" property formats with the current two decimals and the ','
        // separator: 1.5 becomes "1,50".
        edit.setProperty("Value", 1.5);
        QCOMPARE(edit.text(), QStringLiteral("1,50"));
    }

    void typing_data()
    {
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("selStart");
        QTest::addColumn<int>("selLength");
        // Each character of this string is sent as one key click.
        QTest::addColumn<QString>("keys"); // "\b" is Backspace
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("cursor");
        // Number of beeps the key clicks must cause; each refused character beeps once.
        QTest::addColumn<int>("beeps");

        // Filtering.
        QTest::newRow("letters and blanks beep") << 2 << "" << 0 << 0 << "1a b2" << "12" << 2 << 3;
        // '+' and 'e' are refused even though a number could be written with them.
        QTest::newRow("plus and e beep") << 2 << "5" << 1 << 0 << "+e" << "5" << 1 << 2;
        // A point is read as the decimal key and inserts the configured separator, here ','.
        QTest::newRow("point types the decimal separator") << 2 << "" << 0 << 0 << "1.5" << "1,5" << 3 << 0;
        QTest::newRow("comma types the decimal separator") << 2 << "" << 0 << 0 << "1,5" << "1,5" << 3 << 0;
        QTest::newRow("no decimals: comma beeps") << 0 << "12" << 2 << 0 << "," << "12" << 2 << 1;
        QTest::newRow("no decimals: point beeps") << 0 << "12" << 2 << 0 << "." << "12" << 2 << 1;
        QTest::newRow("backspace passes") << 2 << "123" << 3 << 0 << "\b" << "12" << 2 << 0;
        // With the caret at 0 on "-12", a digit would land before the minus, so it is refused with
        // a beep.
        QTest::newRow("nothing types before the minus") << 2 << "-12" << 0 << 0 << "5" << "-12" << 0 << 1;
        QTest::newRow("backspace before the minus beeps") << 2 << "-12" << 0 << 0 << "\b" << "-12" << 0 << 1;
        // A selection that covers the minus is replaced like any other selection, so the digit is
        // accepted.
        QTest::newRow("a digit over the whole negative text") << 2 << "-12" << 0 << 3 << "5" << "5" << 1 << 0;

        // The minus key toggles the sign.
        QTest::newRow("minus makes 12 negative") << 0 << "12" << 2 << 0 << "-" << "-12" << 3 << 0;
        QTest::newRow("minus twice gives 12 back") << 0 << "12" << 2 << 0 << "--" << "12" << 2 << 0;
        QTest::newRow("caret stays beside its digits") << 0 << "123" << 1 << 0 << "-" << "-123" << 2 << 0;
        QTest::newRow("negative loses its minus") << 0 << "-123" << 2 << 0 << "-" << "123" << 1 << 0;
        // With the caret at the minus itself, removing the sign leaves the caret at 0.
        QTest::newRow("minus at the minus sign") << 0 << "-12" << 0 << 0 << "-" << "12" << 0 << 0;
        QTest::newRow("minus into 0 changes nothing") << 0 << "0" << 1 << 0 << "-" << "0" << 1 << 0;
        // With no number to negate, the minus is typed as a plain character; a whole-text
        // selection is handled the same way.
        QTest::newRow("minus into an empty box stands alone") << 0 << "" << 0 << 0 << "-" << "-" << 1 << 0;
        QTest::newRow("digits after a lone minus") << 0 << "" << 0 << 0 << "-5" << "-5" << 2 << 0;
        QTest::newRow("minus over the whole text replaces it") << 0 << "12" << 0 << 2 << "-" << "-" << 1 << 0;
        QTest::newRow("minus with a partial selection toggles") << 0 << "123" << 1 << 1 << "-" << "-123" << 2 << 0;
        QTest::newRow("decimal negative toggles") << 2 << "1,5" << 3 << 0 << "-" << "-1,5" << 4 << 0;

        // Placing the decimal separator.
        QTest::newRow("separator cuts to the decimals") << 2 << "12345" << 2 << 0 << "," << "12,34" << 3 << 0;
        QTest::newRow("separator cuts a negative") << 2 << "-12345" << 3 << 0 << "," << "-12,34" << 4 << 0;
        QTest::newRow("separator at the end") << 2 << "12" << 2 << 0 << "," << "12," << 3 << 0;
        QTest::newRow("separator with room left") << 2 << "123" << 1 << 0 << "," << "1,23" << 2 << 0;
        // When the text already has a separator, the separator key (or a point) only moves the
        // caret just past it, from either side, and the text stays the same.
        QTest::newRow("second separator moves the caret") << 2 << "12,34" << 0 << 0 << "," << "12,34" << 3 << 0;
        QTest::newRow("point moves the caret back") << 2 << "12,34" << 5 << 0 << "." << "12,34" << 3 << 0;
        QTest::newRow("separator over the whole text") << 2 << "12,34" << 0 << 5 << "," << "," << 1 << 0;
        // A partial selection is replaced by the separator first: "12345" with "2" selected gives
        // "1,345", cut to "1,34"... as the row shows, the result is "1,23".
        QTest::newRow("separator over a partial selection") << 2 << "12345" << 1 << 1 << "," << "1,23" << 2 << 0;

        // The decimal limit.
        QTest::newRow("digit after a full fraction beeps") << 2 << "1,25" << 4 << 0 << "7" << "1,25" << 4 << 1;
        QTest::newRow("digit inside a full fraction") << 2 << "1,25" << 3 << 0 << "7" << "1,27" << 4 << 0;
        QTest::newRow("digit right after the separator") << 2 << "1,25" << 2 << 0 << "7" << "1,72" << 3 << 0;
        // Digits before the separator are never limited by the decimal count.
        QTest::newRow("integer digits are not limited") << 2 << "1,25" << 1 << 0 << "7" << "17,25" << 2 << 0;
        QTest::newRow("digit into a short fraction") << 2 << "1,2" << 3 << 0 << "7" << "1,27" << 4 << 0;
        QTest::newRow("digit over a selected decimal") << 2 << "1,25" << 3 << 1 << "7" << "1,27" << 4 << 0;
        // After "3,14" the digits 1, 5 and 9 each beep, giving 3.
        QTest::newRow("typing stops at the decimals") << 2 << "" << 0 << 0 << "3,14159" << "3,14" << 4 << 3;
        QTest::newRow("three decimals") << 3 << "0,999" << 5 << 0 << "9" << "0,999" << 5 << 1;
        // Backspace is not limited by the decimal count and simply deletes.
        QTest::newRow("backspace after a full fraction") << 2 << "1,25" << 4 << 0 << "\b" << "1,2" << 3 << 0;
        QTest::newRow("backspace inside a full fraction") << 2 << "1,25" << 3 << 0 << "\b" << "1,5" << 2 << 0;
    }
    void typing()
    {
        QFETCH(int, decimals);
        QFETCH(QString, text);
        QFETCH(int, selStart);
        QFETCH(int, selLength);
        QFETCH(QString, keys);
        QFETCH(QString, expected);
        QFETCH(int, cursor);
        QFETCH(int, beeps);

        // The selection is set last, so keys act on exactly the state the row describes; the beeps
        // counted are the ones these keys cause.
        focusWith(decimals, text, selStart, selLength);
        QTest::keyClicks(m_edit, keys);
        QCOMPARE(m_edit->text(), expected);
        QCOMPARE(m_edit->cursorPosition(), cursor);
        QCOMPARE(m_dialogs->beeps, beeps);
    }

    // Backspace and the clipboard keys are not shortened by the decimal
    // limit: a paste may lengthen a full fraction like any edit.
    void clipboardKeys()
    {
        // The whole "1,25" is selected, so Ctrl+C copies all of it.
        focusWith(2, QStringLiteral("1,25"), 0, 4);
        QTest::keyClick(m_edit, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("1,25"));

        m_edit->setSelection(2, 2);
        QTest::keyClick(m_edit, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("25"));
        QCOMPARE(m_edit->text(), QStringLiteral("1,"));

        m_edit->setText(QStringLiteral("1,25"));
        m_edit->setCursorPosition(3);
        QGuiApplication::clipboard()->setText(QStringLiteral("9"));
        // Unlike a typed digit, the pasted "9" inside a full fraction is kept, giving three
        // decimals in "1,295", and it does not beep.
        QTest::keyClick(m_edit, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(m_edit->text(), QStringLiteral("1,295"));
        QCOMPARE(m_dialogs->beeps, 0);
    }

    // Other Ctrl+letters are no characters of a number: they beep, and they
    // leave the window's shortcuts working while the box has the focus.
    void controlLettersLeaveShortcutsToTheWindow()
    {
        // A window-level Ctrl+Z shortcut; it fires once while the text stays "1234", which shows
        // the box handed the key on rather than using it for its own undo.
        auto* zoom = new QAction(m_window.get());
        zoom->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
        m_window->addAction(zoom);
        QSignalSpy triggered(zoom, &QAction::triggered);

        focusWith(0, QStringLiteral("12"), 0, 0);
        // setText moves the caret to the end, so the "4" typed next is appended and gives "1234".
        m_edit->setText(QStringLiteral("123"));
        QTest::keyClicks(m_edit, QStringLiteral("4")); // something an undo would take back
        QTest::keyClick(m_edit, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(triggered.count(), 1);
        QCOMPARE(m_edit->text(), QStringLiteral("1234"));
        QCOMPARE(m_dialogs->beeps, 0);

        m_edit->setCursorPosition(1);
        // Ctrl+A is refused with a beep and, as the check shows, does not select the text.
        QTest::keyClick(m_edit, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(m_dialogs->beeps, 1);
        QVERIFY(!m_edit->hasSelectedText());

        // Ctrl+Backspace types the character 127, which is no part of a
        // number either (as in every keyed field): it beeps, deleting nothing.
        m_edit->setCursorPosition(4);
        QTest::keyClick(m_edit, Qt::Key_Backspace, Qt::ControlModifier);
        QCOMPARE(m_edit->text(), QStringLiteral("1234"));
        QCOMPARE(m_dialogs->beeps, 2);
    }

    // Home, Delete, Return and F3 produce no character to filter, so none of them beeps; Delete at
    // the caret position 0 removes the "1" and leaves "2,5".
    void keysWithoutCharacterPassQuietly()
    {
        focusWith(2, QStringLiteral("12,5"), 4, 0);
        QTest::keyClick(m_edit, Qt::Key_Home);
        QCOMPARE(m_edit->cursorPosition(), 0);
        QTest::keyClick(m_edit, Qt::Key_Delete);
        QTest::keyClick(m_edit, Qt::Key_Return);
        QTest::keyClick(m_edit, Qt::Key_F3);
        QCOMPARE(m_edit->text(), QStringLiteral("2,5"));
        QCOMPARE(m_dialogs->beeps, 0);
    }

    // While read-only, neither the sign toggle nor the digit changes the text.
    void readOnlyBoxIgnoresTheSignKey()
    {
        focusWith(0, QStringLiteral("12"), 2, 0);
        m_edit->setReadOnly(true);
        QTest::keyClicks(m_edit, QStringLiteral("-5"));
        QCOMPARE(m_edit->text(), QStringLiteral("12"));
        m_edit->setReadOnly(false); // typing still goes through the key chain, never an input method
        // Input method support is off, so every character reaches the box through its key events
        // and their filtering.
        QVERIFY(!m_edit->testAttribute(Qt::WA_InputMethodEnabled));
    }

    // connectGuarded links the handlers to the box's key signals; keyDown sees F3 as well, and it
    // sees the 5 before the handler drops it.
    void keyHandlersSeeKeysFirst()
    {
        Handlers handlers;
        platform::ui::connectGuarded(m_edit, &TNumEdit::keyDown, &handlers, &Handlers::NumEdit1KeyDown);
        platform::ui::connectGuarded(m_edit, &TNumEdit::keyPress, &handlers, &Handlers::NumEdit1KeyPress);
        focusWith(0, QString(), 0, 0);

        handlers.dropKey = Qt::Key_5;
        handlers.replaceFrom = QLatin1Char('a');
        handlers.replaceWith = QLatin1Char('7');
        QTest::keyClicks(m_edit, QStringLiteral("15a"));
        QTest::keyClick(m_edit, Qt::Key_F3);
        QCOMPARE(handlers.keysDown, (QList<int>{Qt::Key_1, Qt::Key_5, Qt::Key_A, Qt::Key_F3}));
        QCOMPARE(m_edit->text(), QStringLiteral("17"));

        handlers.replaceWith = QChar(); // discarded by the handler: no beep
        QTest::keyClicks(m_edit, QStringLiteral("a"));
        QCOMPARE(m_edit->text(), QStringLiteral("17"));
        QCOMPARE(m_dialogs->beeps, 0);
    }

    // A local Application whose exception hook collects the messages of exceptions thrown by
    // handlers.
    void failingKeyHandlerReachesTheExceptionHook()
    {
        platform::ui::Application app;
        QStringList errors;
        app.setOnException([&](QObject*, const std::exception& e) { errors << QString::fromUtf8(e.what()); });
        Handlers handlers;
        handlers.throwOnKeyDown = true;
        // Connected directly, so the box's own guard must catch it.
        connect(m_edit, &TNumEdit::keyDown, &handlers,
                [&handlers](int& key, Qt::KeyboardModifiers shift) { handlers.NumEdit1KeyDown(nullptr, key, shift); });
        // The throw happens in keyDown before the character is filtered; the "2" is not inserted
        // and the text stays "1".
        focusWith(0, QStringLiteral("1"), 1, 0);
        QTest::keyClicks(m_edit, QStringLiteral("2"));
        QCOMPARE(errors, QStringList{QStringLiteral("key handler failed")});
        QCOMPARE(m_edit->text(), QStringLiteral("1"));
    }

    // Reading text into a value keeps the digits, the first separator and a leading minus; other
    // characters are skipped, so "1-2" reads 12 and "x-5" reads 5.
    void textToValue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("minus alone") << "-" << 0.0;
        QTest::newRow("letters only") << "abc" << 0.0;
        QTest::newRow("negative") << "-12" << -12.0;
        QTest::newRow("thousands separated") << "1.234,5" << 1234.5;
        QTest::newRow("second separator ignored") << "1,2,3" << 1.23;
        QTest::newRow("minus inside ignored") << "1-2" << 12.0;
        QTest::newRow("minus not first ignored") << "x-5" << 5.0;
        QTest::newRow("separator first") << ",5" << 0.5;
        QTest::newRow("separator last") << "-7," << -7.0;
        QTest::newRow("blanks around") << " 7 " << 7.0;
        QTest::newRow("minus zero") << "-0" << 0.0;
    }
    void textToValue()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        m_edit->setText(text);
        QCOMPARE(double(m_edit->value()), value);
        // The value reads as negative only where the row expects a negative value.
        QVERIFY(!(m_edit->value() < 0) || value < 0);
    }

    // The value type is long double, as the L literals show; this test requires that 18 digits
    // come back unchanged through fixedText.
    void valueKeepsEighteenDigits()
    {
        m_edit->setDecimals(0);
        m_edit->setText(QStringLiteral("123456789012345678"));
        QCOMPARE(TNumEdit::fixedText(m_edit->value(), 0), QStringLiteral("123456789012345678"));
        // A 6000-digit text must still read as a finite value, and that value must be above 1e300.
        m_edit->setText(QString(6000, QLatin1Char('9'))); // reading never fails
        QVERIFY(std::isfinite(m_edit->value()) && m_edit->value() > 1e300L);
    }

    // fixed is the plain form with decimals; number adds thousands separators. Rounding is half
    // away from zero, so "-2,5" with no decimals gives "-3"; "1,005" gives "1,01", so it is
    // rounded as decimal text and not as a binary approximation; past 18 digits both forms switch
    // to an exponent.
    void formats_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("fixed");
        QTest::addColumn<QString>("number");
        QTest::newRow("thousands") << "1234,5" << 2 << "1234,50" << "1.234,50";
        QTest::newRow("millions rounded") << "1234567,891" << 0 << "1234568" << "1.234.568";
        QTest::newRow("negative millions") << "-1234567" << 2 << "-1234567,00" << "-1.234.567,00";
        QTest::newRow("three digits") << "-123" << 0 << "-123" << "-123";
        QTest::newRow("empty") << "" << 2 << "0,00" << "0,00";
        QTest::newRow("half up") << "0,005" << 2 << "0,01" << "0,01";
        QTest::newRow("half away from zero") << "-0,005" << 2 << "-0,01" << "-0,01";
        QTest::newRow("half of an integer") << "2,5" << 0 << "3" << "3";
        QTest::newRow("negative half of an integer") << "-2,5" << 0 << "-3" << "-3";
        QTest::newRow("decimal half read exactly") << "1,005" << 2 << "1,01" << "1,01";
        QTest::newRow("negative rounding to zero") << "-0,004" << 2 << "0,00" << "0,00";
        QTest::newRow("carry into thousands") << "999,995" << 2 << "1000,00" << "1.000,00";
        QTest::newRow("padded decimals") << "0,1" << 4 << "0,1000" << "0,1000";
        QTest::newRow("eighteen digits") << "123456789012345678" << 0 << "123456789012345678"
                                         << "123.456.789.012.345.678";
        QTest::newRow("exponent form") << "100000000000000000000" << 2 << "1E20" << "1E20";
        QTest::newRow("exponent form rounded") << "-123456789012345678901" << 0 << "-1,23456789012345679E20"
                                               << "-1,23456789012345679E20";
    }
    // The value is checked first with separators and then without them; a Tab from m_other then
    // enters the box, which shows the fixed form with all of it selected.
    void formats()
    {
        QFETCH(QString, typed);
        QFETCH(int, decimals);
        QFETCH(QString, fixed);
        QFETCH(QString, number);
        m_edit->setDecimals(decimals);
        m_edit->setText(typed);
        QCOMPARE(m_edit->formattedText(), number);
        m_edit->setShowSeparator(false);
        QCOMPARE(m_edit->formattedText(), fixed);

        QTest::keyClick(m_other, Qt::Key_Tab); // entering shows the plain fixed format, selected
        QVERIFY(m_edit->hasFocus());
        QCOMPARE(m_edit->text(), fixed);
        QCOMPARE(m_edit->selectedText(), fixed);
    }

    void separatorsFollowTheFormatSettings()
    {
        // The scope guard puts back the separators the other tests expect, even when a failed
        // check returns early.
        const auto restore = qScopeGuard([] {
            platform::formatSettings().decimalSeparator = QLatin1Char(',');
            platform::formatSettings().thousandSeparator = QLatin1Char('.');
        });
        platform::formatSettings().decimalSeparator = QLatin1Char('.');
        platform::formatSettings().thousandSeparator = QLatin1Char(',');
        focusWith(2, QString(), 0, 0);
        // The ',' key is read as the decimal key and inserts the current separator, '.', so
        // "1234,5" is shown as "1234.5".
        QTest::keyClicks(m_edit, QStringLiteral("1234,5"));
        QCOMPARE(m_edit->text(), QStringLiteral("1234.5"));
        QCOMPARE(double(m_edit->value()), 1234.5);
        QCOMPARE(m_edit->formattedText(), QStringLiteral("1,234.50"));
    }

    // setValue writes the fixed form with the current decimals, and setDecimals rewrites the
    // existing text: 1234.5 with no decimals becomes "1235", -0.5 becomes "-1", and with three
    // decimals that becomes "-1,000".
    void settingValueAndDecimals()
    {
        m_edit->setValue(1234.5L);
        QCOMPARE(m_edit->text(), QStringLiteral("1234,50"));
        QCOMPARE(double(m_edit->value()), 1234.5);
        m_edit->setDecimals(0);
        QCOMPARE(m_edit->text(), QStringLiteral("1235"));
        m_edit->setValue(-0.5L);
        QCOMPARE(m_edit->text(), QStringLiteral("-1"));
        m_edit->setDecimals(3);
        QCOMPARE(m_edit->text(), QStringLiteral("-1,000"));

        m_edit->setFocus();
        m_edit->setCursorPosition(0);
        // When the box has the focus, setValue also selects the new text, whatever the caret
        // position was.
        m_edit->setValue(7);
        QCOMPARE(m_edit->selectedText(), QStringLiteral("7,000")); // focused: selected
    }

    // A window shown with the box first in line enters it: the preview
    // window generates its report on that entry.
    void firstFocusOfAShownWindowIsAnEntry()
    {
        // The box is the window's only focusable child, so showing the window focuses it. That
        // counts as one entry, and the entry turns the empty text into "0" because there are no
        // decimals.
        QWidget window;
        auto* edit = new TNumEdit(&window);
        edit->setDecimals(0);
        edit->setText(QString());
        QSignalSpy entered(edit, &TNumEdit::entered);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QVERIFY(edit->hasFocus());
        QCOMPARE(entered.count(), 1);
        QCOMPARE(edit->text(), QStringLiteral("0"));
    }

    // Entering removes the thousands separators, pads to two decimals and selects everything:
    // "1.234,5" becomes "1234,50".
    void enteringRewritesAndSelects()
    {
        QSignalSpy entered(m_edit, &TNumEdit::entered);
        m_edit->setText(QStringLiteral("1.234,5"));
        QTest::keyClick(m_other, Qt::Key_Tab);
        QVERIFY(m_edit->hasFocus());
        QCOMPARE(entered.count(), 1);
        QCOMPARE(m_edit->text(), QStringLiteral("1234,50"));
        QCOMPARE(m_edit->selectedText(), QStringLiteral("1234,50"));
    }

    // The first click enters the box and so selects all of its text; a second click on the box,
    // now focused, places the caret and clears the selection.
    void firstClickSelectsAllSecondPlacesTheCaret()
    {
        m_edit->setValue(1234.5L);
        const QPoint inText(m_edit->width() - 20, m_edit->height() / 2);
        QTest::mouseClick(m_edit, Qt::LeftButton, {}, inText);
        QVERIFY(m_edit->hasFocus());
        QCOMPARE(m_edit->selectedText(), QStringLiteral("1234,50"));

        QTest::mouseClick(m_edit, Qt::LeftButton, {}, inText);
        QVERIFY(!m_edit->hasSelectedText());
        QVERIFY(m_edit->cursorPosition() > 0);
    }

    // Min and max both 0 means there is no range. A max of 0 still bounds when min is not 0.
    // Leaving with an out-of-range value beeps, unless an out-of-range handler is set; in that
    // case the handler runs instead, with no beep.
    void rangeCheck_data()
    {
        QTest::addColumn<double>("minValue");
        QTest::addColumn<double>("maxValue");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("withHandler");
        QTest::addColumn<bool>("leaves");
        QTest::addColumn<int>("beeps");
        QTest::newRow("no range: anything leaves") << 0.0 << 0.0 << "-99999" << false << true << 0;
        QTest::newRow("upper bound included") << 1.0 << 10.0 << "10" << false << true << 0;
        QTest::newRow("above beeps and stays") << 1.0 << 10.0 << "11" << false << false << 1;
        QTest::newRow("below raises the handler") << 1.0 << 10.0 << "0,5" << true << false << 0;
        QTest::newRow("zero max with negative min") << -5.0 << 0.0 << "-3" << false << true << 0;
        QTest::newRow("zero max still bounds") << -5.0 << 0.0 << "1" << true << false << 0;
        QTest::newRow("empty text reads 0") << 1.0 << 10.0 << "" << false << false << 1;
    }
    void rangeCheck()
    {
        QFETCH(double, minValue);
        QFETCH(double, maxValue);
        QFETCH(QString, text);
        QFETCH(bool, withHandler);
        QFETCH(bool, leaves);
        QFETCH(int, beeps);

        QList<QObject*> handlerSenders;
        if (withHandler)
            m_edit->setOnOutOfRange([&](QObject* Sender) { handlerSenders << Sender; });
        m_edit->setMinValue(minValue);
        m_edit->setMaxValue(maxValue);
        QSignalSpy entered(m_edit, &TNumEdit::entered);
        QSignalSpy exited(m_edit, &TNumEdit::exited);
        focusWith(2, text, 0, 0);

        // A Tab from the box moves to m_other only when the value is in range; otherwise the focus
        // stays and the text is selected again.
        QTest::keyClick(m_edit, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), leaves ? static_cast<QWidget*>(m_other) : m_edit);
        QCOMPARE(exited.count(), leaves ? 1 : 0);
        // The focusWith call counts as the one entry; a refused exit does not trigger another.
        QCOMPARE(entered.count(), 1); // keeping the focus is no new entry
        QCOMPARE(m_dialogs->beeps, beeps);
        QCOMPARE(handlerSenders, withHandler && !leaves ? QList<QObject*>{m_edit} : QList<QObject*>{});
        if (!leaves) {
            QCOMPARE(m_edit->text(), text);
            QCOMPARE(m_edit->selectedText(), text);
        }
    }

    // A mouse click elsewhere is refused just like a Tab: it beeps, keeps the focus and selects
    // the text, so the typed "7" replaces "12". The next click leaves the box without another
    // beep.
    void outOfRangeStaysUntilCorrected()
    {
        m_edit->setMinValue(1);
        m_edit->setMaxValue(10);
        focusWith(0, QStringLiteral("12"), 2, 0);
        QTest::mouseClick(m_other, Qt::LeftButton);
        QVERIFY(m_edit->hasFocus());
        QCOMPARE(m_dialogs->beeps, 1);
        QTest::keyClicks(m_edit, QStringLiteral("7")); // replaces the selected text
        QTest::mouseClick(m_other, Qt::LeftButton);
        QVERIFY(m_other->hasFocus());
        QCOMPARE(m_dialogs->beeps, 1);
    }

    // The handler's exception goes to the application hook, and the box keeps the focus as it
    // would for any refused exit.
    void failingOutOfRangeHandlerKeepsTheFocus()
    {
        platform::ui::Application app;
        QStringList errors;
        app.setOnException([&](QObject*, const std::exception& e) { errors << QString::fromUtf8(e.what()); });
        m_edit->setMinValue(1);
        m_edit->setMaxValue(10);
        m_edit->setOnOutOfRange([](QObject*) { throw std::runtime_error("out of range"); });
        focusWith(0, QStringLiteral("0"), 1, 0);
        QTest::keyClick(m_edit, Qt::Key_Tab);
        QCOMPARE(errors, QStringList{QStringLiteral("out of range")});
        QVERIFY(m_edit->hasFocus());
    }

    // When another window takes activation, the box loses the focus but no exit is signalled;
    // coming back is not a new entry, so "12,5" is not padded to "12,50".
    void windowDeactivationIsNoExit()
    {
        QSignalSpy exited(m_edit, &TNumEdit::exited);
        QSignalSpy entered(m_edit, &TNumEdit::entered);
        focusWith(2, QStringLiteral("12,5"), 4, 0);
        QWidget elsewhere;
        elsewhere.show();
        elsewhere.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
        QVERIFY(!m_edit->hasFocus());
        QCOMPARE(exited.count(), 0);
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QVERIFY(m_edit->hasFocus());
        QCOMPARE(entered.count(), 1);
        QCOMPARE(m_edit->text(), QStringLiteral("12,5")); // not rewritten: no new entry
    }

    // Hiding the window does end the visit: when it is shown again, focus comes back as a second
    // entry.
    void showingTheWindowAgainIsANewEntry()
    {
        QSignalSpy entered(m_edit, &TNumEdit::entered);
        focusWith(0, QStringLiteral("12"), 2, 0);
        m_window->hide();
        QTRY_VERIFY(!m_edit->hasFocus());
        m_window->show();
        QApplication::setActiveWindow(m_window.get()); // the offscreen platform does not reactivate it
        QVERIFY(m_edit->hasFocus());
        QCOMPARE(entered.count(), 2);
    }

    // Unfocused, the box looks like an edit showing the formatted value.
    void unfocusedPainting_data()
    {
        QTest::addColumn<int>("alignment");
        QTest::addColumn<bool>("showSeparator");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("right, separators") << int(Qt::AlignRight) << true << "1234567,5" << "1.234.567,50";
        QTest::newRow("right, none") << int(Qt::AlignRight) << false << "1234567,5" << "1234567,50";
        QTest::newRow("left, separators") << int(Qt::AlignLeft) << true << "-1234567" << "-1.234.567,00";
        QTest::newRow("centre, separators") << int(Qt::AlignHCenter) << true << "1234567,5" << "1.234.567,50";
    }
    void unfocusedPainting()
    {
        QFETCH(int, alignment);
        QFETCH(bool, showSeparator);
        QFETCH(QString, typed);
        QFETCH(QString, shown);

        // Both reference edits are parented to the shown window and given the box's size and
        // alignment, so only their text differs from the box.
        auto* formatted = new QLineEdit(shown, m_window.get());
        auto* raw = new QLineEdit(typed, m_window.get());
        for (QLineEdit* edit : {formatted, raw}) {
            edit->setAlignment(Qt::Alignment(alignment));
            edit->setFixedSize(m_edit->size());
        }
        m_edit->setAlignment(Qt::Alignment(alignment));
        m_edit->setShowSeparator(showSeparator);
        m_edit->setText(typed);
        QCOMPARE(m_edit->formattedText(), shown);

        const Ink painted = inkOf(m_edit);
        const Ink expected = inkOf(formatted);
        QVERIFY(painted.width() > 0);
        QVERIFY2(qAbs(painted.width() - expected.width()) <= 1,
                 qPrintable(QStringLiteral("ink %1 px wide, expected %2").arg(painted.width()).arg(expected.width())));
        QVERIFY2(qAbs(painted.left - expected.left) <= 2,
                 qPrintable(QStringLiteral("ink from x %1, expected %2").arg(painted.left).arg(expected.left)));
        // The raw typed text must render more than 2 pixels wider or narrower than the formatted
        // one; otherwise the comparisons above could not tell which text the box painted.
        QVERIFY(qAbs(inkOf(raw).width() - expected.width()) > 2); // the check tells the two texts apart

        // Once focused, the box holds the fixed form of its value instead of the formatted one.
        m_edit->setFocus(); // focused, the text is the typed one in fixed format
        QCOMPARE(m_edit->text(), TNumEdit::fixedText(m_edit->value(), m_edit->decimals()));
    }

    // The darkest pixel inside the 3-pixel margin stands for the text colour: enabled it must be
    // below 64, and disabled it must be more than 40 grey levels lighter.
    void disabledBoxPaintsGrey()
    {
        m_edit->setValue(88);
        const QImage enabled = m_edit->grab().toImage();
        m_edit->setEnabled(false);
        const QImage disabled = m_edit->grab().toImage();
        auto darkest = [](const QImage& image) {
            int result = 255;
            for (int y = 3; y < image.height() - 3; ++y)
                for (int x = 3; x < image.width() - 3; ++x)
                    result = qMin(result, qGray(image.pixel(x, y)));
            return result;
        };
        QVERIFY(darkest(enabled) < 64);
        QVERIFY(darkest(disabled) > darkest(enabled) + 40);
    }
};

// QTEST_MAIN creates the application object and runs every private slot as a test; the moc include
// is needed because TestNumEdit is declared with Q_OBJECT in this .cpp file.
QTEST_MAIN(TestNumEdit)
#include "tst_numedit.moc"
