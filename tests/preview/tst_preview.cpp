// The preview window on a small report: generation once per showing, the
// page field, the paging keys and buttons, zoom and closing, a long count,
// failures while paging, find and saving. Controls are clicked where they
// are drawn and keys typed, as a user does.

#include "common/pdf_tools.h"
#include "common/scripted_dialogs.h"
#include "framework/c_print_form5.h"
#include "framework/numedit.h"
#include "framework/toolbar.h"
#include "framework/u_preview.h"
#include "platform/report/layout/band_event.h"
#include "platform/report/report.h"
#include "platform/report/widgets/report_printer.h"
#include "platform/report/widgets/report_viewer.h"
#include "platform/ui/application.h"

#include <QComboBox>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QStyleHints>
#include <QScopeGuard>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QListView>
#include <QToolButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <functional>
#include <stdexcept>

using namespace platform::report;

namespace {

constexpr int kDoubleClickMs = 20;

// The connection's failure as the data layer reports it.
[[noreturn]] void connectionLost()
{
    throw std::runtime_error("ORA-03113: end-of-file on communication channel");
}

// Rows in memory: a number N and a name NOME ("Cliente n" unless given);
// optionally failing when the engine starts reading, or slow to read (a
// long report being counted).
class Rows : public TablePipeline {
public:
    Rows(int count, bool failing, const QMap<int, QString>& names = {})
        : TablePipeline({QStringLiteral("N"), QStringLiteral("NOME")}, rows(count, names)), m_failing(failing)
    {
    }
    void first() override
    {
        if (m_failing)
            connectionLost();
        TablePipeline::first();
    }
    void next() override
    {
        if (m_microsecondsPerRow > 0)
            QThread::usleep(m_microsecondsPerRow);
        TablePipeline::next();
    }
    bool m_failing;
    unsigned long m_microsecondsPerRow = 0;

private:
    static QList<QVariantList> rows(int count, const QMap<int, QString>& names)
    {
        QList<QVariantList> list;
        for (int i = 1; i <= count; ++i)
            list.append({QVariant(double(i)), names.value(i, QStringLiteral("Cliente %1").arg(i))});
        return list;
    }
};

// Clicks the window where `point` (window coordinates) is drawn: the
// control on top there gets the click, as it would a user's. Returns it.
QWidget* clickAt(QWidget* window, QPoint point)
{
    QWidget* target = window->childAt(point);
    if (!target)
        target = window;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(window, point));
    return target;
}

// Types a text key by key, accented letters too (as their Latin-1 keys).
void typeText(QWidget* field, const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(field, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
    }
}

// Where a control is drawn, in its window's coordinates.
QPoint centreInWindow(const QWidget* control)
{
    return control->mapTo(control->window(), control->rect().center());
}

// 28 lines a page (A4). While *connectionDown is set, drawing a line fails as
// a data error does (a picture or a sum read from the database as the page
// is drawn).
ReportDefinition listing(const bool* connectionDown = nullptr)
{
    ReportDefinition definition;
    definition.documentName = QStringLiteral("Listagem");
    definition.detail.name = QStringLiteral("detail");
    definition.detail.height = 10;
    DataText number;
    number.name = QStringLiteral("numero");
    number.field = QStringLiteral("N");
    number.frame = {0, 0, 40, 5};
    number.displayFormat = QStringLiteral("#,0");
    definition.detail.elements.push_back(number);
    DataText name;
    name.name = QStringLiteral("nome");
    name.field = QStringLiteral("NOME");
    name.frame = {50, 0, 80, 5};
    definition.detail.elements.push_back(name);
    if (connectionDown)
        definition.detail.beforePrint = [connectionDown](BandEvent&) {
            if (*connectionDown)
                connectionLost();
        };
    return definition;
}

} // namespace

class TestPreview : public QObject {
    Q_OBJECT

private:
    bool m_connectionDown = false;
    std::unique_ptr<Rows> m_rows;
    std::unique_ptr<Report> m_report;
    std::unique_ptr<TF_Preview> m_preview;

    // The fixture over `count` rows, some of them named.
    void useRows(int count, const QMap<int, QString>& names = {})
    {
        m_preview.reset();
        m_report.reset();
        m_rows = std::make_unique<Rows>(count, false, names);
        m_report = std::make_unique<Report>(listing(&m_connectionDown));
        m_report->setPipeline(m_rows.get());
        m_preview = std::make_unique<TF_Preview>();
    }

    // Shows the preview modally and runs `steps` inside its loop, then closes it.
    void runShown(const std::function<void()>& steps)
    {
        QTimer::singleShot(0, m_preview.get(), [this, steps] {
            QVERIFY(QTest::qWaitForWindowActive(m_preview.get()));
            QTRY_VERIFY(m_preview->NumEdit1->hasFocus());
            steps();
            m_preview->B_Sair->click();
        });
        m_preview->Execute(m_report.get());
    }

    ReportViewer& viewer() { return *m_preview->ppViewer1; }

    // The find mark shows in the viewer's visible area: its translucent
    // yellow over the white page.
    bool highlightShown()
    {
        const QImage shown = viewer().scrollArea()->viewport()->grab().toImage();
        int marked = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QColor c = shown.pixelColor(x, y);
                if (c.red() > 240 && c.green() > 215 && c.green() < 250 && c.blue() > 110 && c.blue() < 180)
                    ++marked;
            }
        return marked > 20;
    }

    // Opens the zoom list with a click where it is drawn, then clicks the
    // entry's drawn item.
    void chooseZoomByClicks(int entry)
    {
        QComboBox* zoom = m_preview->AdrockComboBox1;
        clickAt(m_preview.get(), centreInWindow(zoom));
        QTRY_VERIFY(zoom->view()->isVisible());
        QTest::qWait(8 * kDoubleClickMs); // well past it, on a busy machine too
        const QRect item = zoom->view()->visualRect(zoom->model()->index(entry, 0));
        QTest::mouseClick(zoom->view()->viewport(), Qt::LeftButton, {}, item.center());
        QTRY_VERIFY(!zoom->view()->isVisible());
        QCOMPARE(zoom->currentIndex(), entry);
    }

private slots:
    void initTestCase()
    {
        // A drop-down list ignores a release within the double-click time
        // after it opened (the release of the click that opened it); a user
        // picks an item later than that, the tests sooner.
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(kDoubleClickMs);
    }

    void init()
    {
        m_connectionDown = false;
        useRows(200);
    }

    void cleanup()
    {
        m_preview.reset();
        m_report.reset();
        m_rows.reset();
    }

    void generatesOncePerShowing()
    {
        QSignalSpy passes(m_report.get(), &Report::layoutStarted);
        runShown([&] {
            QCOMPARE(passes.count(), 1);
            QVERIFY(m_preview->executed());
            m_preview->AdrockComboBox1->setFocus();
            m_preview->NumEdit1->setFocus();
            QTRY_VERIFY(m_preview->NumEdit1->hasFocus());
            QCOMPARE(passes.count(), 1);
        });
        QCOMPARE(passes.count(), 1);
        runShown([] {});
        QCOMPARE(passes.count(), 2); // a new showing generates again
    }

    void pageFieldAndButtons()
    {
        int typed = 0, afterLast = 0, afterPrevious = 0, fieldAfterLast = 0, pages = 0;
        runShown([&] {
            QTRY_VERIFY(!viewer().isBusy());
            pages = viewer().pageCount();
            QTest::keyClicks(m_preview->NumEdit1, QStringLiteral("3"));
            QTest::keyClick(m_preview->NumEdit1, Qt::Key_Return);
            typed = viewer().absolutePageNo();
            clickAt(m_preview.get(), centreInWindow(m_preview->SpeedButton6));
            afterLast = viewer().absolutePageNo();
            fieldAfterLast = int(m_preview->NumEdit1->value());
            clickAt(m_preview.get(), centreInWindow(m_preview->SpeedButton4));
            afterPrevious = int(m_preview->NumEdit1->value());
        });
        QVERIFY(pages >= 5);
        QCOMPARE(typed, 3);
        QCOMPARE(afterLast, pages);
        QCOMPARE(fieldAfterLast, pages);
        QCOMPARE(afterPrevious, pages - 1);
    }

    void thumbnailsShowThePages()
    {
        int inkInPicture = 0, inkInCaption = 0;
        runShown([&] {
            QTRY_VERIFY(!viewer().isBusy());
            auto* list = m_preview->findChild<QListView*>(QStringLiteral("Thumbnails"));
            QVERIFY(list);
            QTRY_VERIFY(list->model()->rowCount() > 0);
            const QRect item = list->visualRect(list->model()->index(0, 0));
            const QImage shown = list->viewport()->grab().toImage();
            // The page's numbers in the 96 px picture, the page number beside it.
            const int captionLeft = item.left() + 100;
            for (int y = item.top(); y <= item.bottom(); ++y)
                for (int x = item.left(); x <= item.right(); ++x)
                    if (qGray(shown.pixel(x, y)) < 200)
                        ++(x < captionLeft ? inkInPicture : inkInCaption);
        });
        QVERIFY2(inkInPicture > 10, qPrintable(QString::number(inkInPicture)));
        QVERIFY2(inkInCaption > 0, qPrintable(QString::number(inkInCaption)));
    }

    void pagingKeys()
    {
        QList<QPair<int, bool>> seen; // page, at top
        runShown([&] {
            QTRY_VERIFY(!viewer().isBusy());
            viewer().setZoomPercentage(150); // a page taller than the view
            QTest::keyClicks(m_preview->NumEdit1, QStringLiteral("2"));
            QTest::keyClick(m_preview->NumEdit1, Qt::Key_Return);
            QTest::keyClick(m_preview->NumEdit1, Qt::Key_End); // bottom of page 2
            QTest::keyClick(m_preview->NumEdit1, Qt::Key_PageDown);
            seen.append({viewer().absolutePageNo(), viewer().isAtTop()});
            QTest::keyClick(m_preview->NumEdit1, Qt::Key_PageUp);
            seen.append({viewer().absolutePageNo(), viewer().isAtBottom()});
            QTest::keyClick(m_preview->NumEdit1, Qt::Key_End, Qt::ControlModifier);
            seen.append({viewer().absolutePageNo(), true});
            QTest::keyClick(m_preview->NumEdit1, Qt::Key_Home, Qt::ControlModifier);
            seen.append({viewer().absolutePageNo(), true});
            QTest::keyClick(m_preview->NumEdit1, Qt::Key_End); // plain End scrolls only
            seen.append({viewer().absolutePageNo(), viewer().isAtBottom()});
        });
        const int last = m_report->pageCount();
        QCOMPARE(seen, (QList<QPair<int, bool>>{{3, true}, {2, true}, {last, true}, {1, true}, {1, true}}));
    }

    void zoomEntries()
    {
        double normal = 0, hundred = 0;
        bool pageWidthAfterCodeSelection = false;
        runShown([&] {
            QComboBox* zoom = m_preview->AdrockComboBox1;
            zoom->setCurrentIndex(2); // in code: the handler does not run
            pageWidthAfterCodeSelection = viewer().zoomSetting() == ReportViewer::ZoomSetting::PageWidth;
            zoom->setCurrentIndex(2);
            emit zoom->activated(2);
            normal = viewer().scale();
            zoom->setCurrentIndex(7);
            emit zoom->activated(7);
            hundred = viewer().scale();
        });
        QVERIFY(pageWidthAfterCodeSelection);
        QCOMPARE(normal, hundred);
    }

    // The four paging buttons lie at 25 x 25 on the paging group's row, none
    // over another control, and a click on the middle of each one's drawn
    // place does what it says.
    void pagingButtonsByClicks_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("fromPage");
        QTest::addColumn<int>("toPage"); // 0: the last page
        QTest::newRow("first") << "SpeedButton3" << 7 << 3 << 1;
        QTest::newRow("previous") << "SpeedButton4" << 34 << 3 << 2;
        QTest::newRow("next") << "SpeedButton5" << 98 << 3 << 4;
        QTest::newRow("last") << "SpeedButton6" << 125 << 3 << 0;
    }

    void pagingButtonsByClicks()
    {
        QFETCH(QString, button);
        QFETCH(int, left);
        QFETCH(int, fromPage);
        QFETCH(int, toPage);
        runShown([&] {
            QTRY_VERIFY(!viewer().isBusy());
            auto* glyph = m_preview->findChild<QToolButton*>(button);
            QVERIFY(glyph);
            QCOMPARE(glyph->geometry(), QRect(left, 18, 25, 25));
            QWidget* group = glyph->parentWidget();
            QVERIFY(group->rect().contains(glyph->geometry()));
            for (QWidget* other : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (other != glyph && other->isVisible())
                    QVERIFY2(!other->geometry().intersects(glyph->geometry()), qPrintable(other->objectName()));

            viewer().gotoPage(fromPage);
            const QPoint middle = group->mapTo(m_preview.get(), QRect(left, 18, 25, 25).center());
            QCOMPARE(clickAt(m_preview.get(), middle), glyph);
            const int expected = toPage > 0 ? toPage : viewer().pageCount();
            QCOMPARE(viewer().absolutePageNo(), expected);
            QCOMPARE(int(m_preview->NumEdit1->value()), expected);
        });
    }

    // No control of the toolbar's groups lies over another or outside its
    // group, and the groups themselves do not overlap.
    void toolbarControlsApart()
    {
        QStringList overlaps;
        runShown([&] {
            using Placed = QList<QPair<QString, QRect>>;
            const auto apart = [&](const Placed& controls, const QRect& room) {
                for (int i = 0; i < controls.size(); ++i) {
                    if (!room.contains(controls[i].second))
                        overlaps << controls[i].first + QStringLiteral(" outside");
                    for (int j = i + 1; j < controls.size(); ++j)
                        if (controls[i].second.intersects(controls[j].second))
                            overlaps << controls[i].first + QStringLiteral(" over ") + controls[j].first;
                }
            };
            Placed groups; // as placed in the toolbar
            for (const char* name : {"Panel2", "Panel3", "Panel5"}) {
                auto* group = m_preview->findChild<QGroupBox*>(QLatin1String(name));
                QVERIFY(group && group->isVisible());
                Placed controls;
                for (QWidget* control : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                    if (control->isVisible())
                        controls.append({control->objectName(), control->geometry()});
                QVERIFY(controls.size() >= 1);
                apart(controls, group->rect());
                groups.append({group->objectName(),
                               QRect(group->mapTo(m_preview->ToolBar1, QPoint()), group->size())});
            }
            apart(groups, m_preview->ToolBar1->rect());
        });
        QCOMPARE(overlaps, QStringList());
    }

    // Every zoom entry, chosen by clicks on the list and on its drawn item,
    // sets the viewer's zoom whichever entry was chosen before it.
    void zoomEntriesByClicks_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<int>("setting"); // ReportViewer::ZoomSetting
        QTest::addColumn<int>("percent"); // the scale, for a percentage
        const int percentage = int(ReportViewer::ZoomSetting::Percentage);
        QTest::newRow("Largura da Página") << 0 << int(ReportViewer::ZoomSetting::PageWidth) << 0;
        QTest::newRow("Página Inteira") << 1 << int(ReportViewer::ZoomSetting::WholePage) << 0;
        QTest::newRow("Tamanho Normal") << 2 << percentage << 100;
        QTest::newRow("10%") << 3 << percentage << 10;
        QTest::newRow("25%") << 4 << percentage << 25;
        QTest::newRow("50%") << 5 << percentage << 50;
        QTest::newRow("75%") << 6 << percentage << 75;
        QTest::newRow("100%") << 7 << percentage << 100;
        QTest::newRow("150%") << 8 << percentage << 150;
    }

    void zoomEntriesByClicks()
    {
        QFETCH(int, entry);
        QFETCH(int, setting);
        QFETCH(int, percent);
        runShown([&] {
            QTRY_VERIFY(!viewer().isBusy());
            QComboBox* zoom = m_preview->AdrockComboBox1;
            QCOMPARE(zoom->count(), 9);
            for (int before = 0; before < zoom->count(); ++before) {
                if (before == entry)
                    continue;
                const QString step = QStringLiteral("%1 after %2").arg(zoom->itemText(entry), zoom->itemText(before));
                chooseZoomByClicks(before);
                chooseZoomByClicks(entry);
                QVERIFY2(int(viewer().zoomSetting()) == setting, qPrintable(step));
                QVERIFY2(m_preview->NumEdit1->hasFocus(), qPrintable(step));
                // As drawn once the scroll bars have followed the new size.
                const auto page = [this] { return viewer().scrollArea()->widget()->size(); };
                const auto view = [this] { return viewer().scrollArea()->viewport()->size(); };
                switch (ReportViewer::ZoomSetting(setting)) {
                case ReportViewer::ZoomSetting::PageWidth: // the width fills the view
                    QTRY_VERIFY2(page().width() <= view().width() && page().width() >= view().width() - 2,
                                 qPrintable(step));
                    break;
                case ReportViewer::ZoomSetting::WholePage: // all of it shows, one side filled
                    QTRY_VERIFY2(page().width() <= view().width() && page().height() <= view().height(),
                                 qPrintable(step));
                    QVERIFY2(page().width() >= view().width() - 2 || page().height() >= view().height() - 2,
                             qPrintable(step));
                    break;
                case ReportViewer::ZoomSetting::Percentage:
                    QVERIFY2(qFuzzyCompare(viewer().scale(), percent / 100.0), qPrintable(step));
                    break;
                }
            }
        });
    }

    // Esc while the zoom list is open closes the list only; the next Esc
    // closes the window.
    void escClosesTheOpenZoomListOnly()
    {
        bool listClosed = false, previewOpenAfterFirst = false, previewClosedAfterSecond = false;
        runShown([&] {
            QComboBox* zoom = m_preview->AdrockComboBox1;
            clickAt(m_preview.get(), centreInWindow(zoom));
            QTRY_VERIFY(zoom->view()->isVisible());
            QWidget* popup = QApplication::activePopupWidget();
            QVERIFY(popup);
            QTest::keyClick(popup->focusWidget() ? popup->focusWidget() : popup, Qt::Key_Escape);
            QTRY_VERIFY(!zoom->view()->isVisible());
            listClosed = true;
            QTest::qWait(50);
            previewOpenAfterFirst = m_preview->isVisible();
            m_preview->activateWindow(); // as the window manager does when the list goes
            QTRY_VERIFY(m_preview->isActiveWindow());
            QCOMPARE(m_preview->focusWidget(), zoom);
            QTest::keyClick(zoom, Qt::Key_Escape);
            previewClosedAfterSecond = !m_preview->isVisible();
        });
        QVERIFY(listClosed);
        QVERIFY(previewOpenAfterFirst);
        QVERIFY(previewClosedAfterSecond);
    }

    void escClosesFromAnyControl()
    {
        bool closed = false;
        QTimer::singleShot(0, m_preview.get(), [&] {
            QVERIFY(QTest::qWaitForWindowActive(m_preview.get()));
            m_preview->AdrockComboBox1->setFocus();
            QTest::keyClick(m_preview->AdrockComboBox1, Qt::Key_Escape);
            closed = !m_preview->isVisible();
            if (!closed)
                m_preview->B_Sair->click();
        });
        m_preview->Execute(m_report.get());
        QVERIFY(closed);
    }

    void reportWindowPreviewReleasesItsWindow()
    {
        TF_Print_Form5 window;
        QPointer<TF_Preview> shown;
        int pageWhileShown = 0;
        QTimer::singleShot(0, &window, [&] {
            QTRY_VERIFY(F_Preview != nullptr);
            shown = F_Preview;
            QTRY_VERIFY(F_Preview->executed());
            pageWhileShown = F_Preview->ppViewer1->absolutePageNo();
            F_Preview->B_Sair->click();
        });
        window.Preview(&window, m_report.get());
        QVERIFY(F_Preview == nullptr);
        QCOMPARE(pageWhileShown, 1);
        QTRY_VERIFY(shown.isNull()); // released once its pending events are handled
    }

    void generationErrorKeepsTheWindowOpen()
    {
        ScriptedDialogs dialogs;
        platform::ui::Application app;
        QStringList errors;
        app.setOnException([&](QObject*, const std::exception& e) { errors << QString::fromUtf8(e.what()); });
        m_rows->m_failing = true;
        bool executedAfterError = true;
        bool executedAfterRetry = false;
        runShown([&] {
            executedAfterError = m_preview->executed();
            m_rows->m_failing = false;
            m_preview->AdrockComboBox1->setFocus();
            m_preview->NumEdit1->setFocus(); // the next entry generates again
            QTRY_VERIFY(m_preview->executed());
            executedAfterRetry = m_preview->executed();
        });
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors.first().contains(QStringLiteral("ORA-03113")));
        QVERIFY(!executedAfterError);
        QVERIFY(executedAfterRetry);
    }

    // While a long report is counted the status line shows the count
    // growing and a page counted so far can be shown; at the end it shows
    // the total.
    void longCountShowsItsProgress()
    {
        useRows(3000); // 108 pages
        m_rows->m_microsecondsPerRow = 300;
        QSignalSpy statuses(&viewer(), &ReportViewer::statusChanged);
        int shownWhileCounting = 0, countedThen = 0;
        bool busyThen = false;
        QString lastStatus;
        runShown([&] {
            QTRY_VERIFY_WITH_TIMEOUT(viewer().pageCount() > 20, 60000); // past the pages kept from the count
            clickAt(m_preview.get(), centreInWindow(m_preview->SpeedButton6));
            shownWhileCounting = viewer().absolutePageNo();
            countedThen = viewer().pageCount();
            busyThen = viewer().isBusy();
            QTRY_VERIFY_WITH_TIMEOUT(!viewer().isBusy(), 120000);
            lastStatus = m_preview->L_Status->text();
        });
        QVERIFY(busyThen);
        QVERIFY(shownWhileCounting > 16);
        QVERIFY(shownWhileCounting <= countedThen);
        const QRegularExpression counting(QStringLiteral("^Página (\\d+) de (\\d+)\u2026$"));
        QList<int> counts;
        for (const QList<QVariant>& status : statuses) {
            const QRegularExpressionMatch match = counting.match(status.at(0).toString());
            if (match.hasMatch())
                counts << match.captured(2).toInt();
        }
        QVERIFY2(counts.size() >= 3, qPrintable(QString::number(counts.size())));
        QVERIFY(std::is_sorted(counts.begin(), counts.end()));
        QVERIFY(counts.first() < counts.last());
        QCOMPARE(lastStatus, QStringLiteral("Página %1 de 108").arg(shownWhileCounting));
        QCOMPARE(m_report->pageCount(), 108);
    }

    // Esc, or closing the window, during a count stops it there and then.
    void closingStopsTheCount_data()
    {
        QTest::addColumn<bool>("byEsc");
        QTest::newRow("Esc") << true;
        QTest::newRow("the window's close button") << false;
    }

    void closingStopsTheCount()
    {
        QFETCH(bool, byEsc);
        useRows(30000); // minutes of counting at this pace
        m_rows->m_microsecondsPerRow = 300;
        bool busyBefore = false, closed = false;
        QTimer::singleShot(0, m_preview.get(), [&] {
            QVERIFY(QTest::qWaitForWindowActive(m_preview.get()));
            QTRY_VERIFY(viewer().pageCount() > 2);
            busyBefore = viewer().isBusy();
            if (byEsc)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            else
                m_preview->close();
            closed = !m_preview->isVisible();
            if (!closed)
                m_preview->B_Sair->click();
        });
        m_preview->Execute(m_report.get());
        QVERIFY(busyBefore);
        QVERIFY(closed);
        QVERIFY(!m_report->isLayingOut());
        const int counted = m_report->pageCount();
        QTest::qWait(200); // time for a few more steps, were any left
        QCOMPARE(m_report->pageCount(), counted);
    }

    // A page that cannot be drawn (the connection failed) is reported and
    // the page shown stays, whichever control asked for it.
    void navigationWithAFailingConnection_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("thumbnail") << "thumbnail";
        QTest::newRow("next page button") << "SpeedButton5";
        QTest::newRow("last page button") << "SpeedButton6";
        QTest::newRow("page field") << "NumEdit1";
    }

    void navigationWithAFailingConnection()
    {
        QFETCH(QString, control);
        useRows(1000); // 36 pages
        ScriptedDialogs dialogs;
        platform::ui::Application app;
        QStringList errors;
        app.setOnException([&](QObject*, const std::exception& e) { errors << QString::fromUtf8(e.what()); });
        int after = 0, field = 0;
        QString status;
        runShown([&] {
            QTRY_VERIFY(!viewer().isBusy());
            viewer().gotoPage(16); // the last of the pages kept from the count
            m_connectionDown = true;
            if (control == QLatin1String("thumbnail")) {
                QListView* list = m_preview->Thumbnails;
                const QModelIndex page30 = list->model()->index(29, 0);
                list->scrollTo(page30);
                clickAt(m_preview.get(), list->viewport()->mapTo(m_preview.get(), list->visualRect(page30).center()));
            } else if (control == QLatin1String("NumEdit1")) {
                m_preview->NumEdit1->selectAll();
                QTest::keyClicks(m_preview->NumEdit1, QStringLiteral("30"));
                QTest::keyClick(m_preview->NumEdit1, Qt::Key_Return);
            } else {
                clickAt(m_preview.get(), centreInWindow(m_preview->findChild<QWidget*>(control)));
            }
            after = viewer().absolutePageNo();
            field = int(m_preview->NumEdit1->value());
            status = m_preview->L_Status->text();
            m_connectionDown = false;
        });
        QCOMPARE(after, 16);
        QCOMPARE(field, 16);
        QVERIFY2(status.contains(QStringLiteral("não pôde ser gerada")), qPrintable(status));
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors.first().contains(QStringLiteral("ORA-03113")));
    }

    // The thumbnail of the page shown is the highlighted one, while the
    // count goes on (rows come and go in the list) and after it.
    void currentPageThumbnailHighlighted()
    {
        useRows(3000);
        m_rows->m_microsecondsPerRow = 100;
        QStringList notHighlighted;
        runShown([&] {
            QListView* list = m_preview->Thumbnails;
            const auto highlighted = [&] {
                const QModelIndex current = list->model()->index(viewer().absolutePageNo() - 1, 0);
                const QImage shown = list->viewport()->grab().toImage();
                const QColor highlight = list->palette().color(QPalette::Inactive, QPalette::Highlight);
                const QRect item = list->visualRect(current);
                int highlightPixels = 0;
                for (int y = item.top(); y <= item.bottom(); ++y)
                    for (int x = item.left(); x <= item.right(); ++x)
                        if (item.contains(x, y) && shown.rect().contains(x, y) && shown.pixelColor(x, y) == highlight)
                            ++highlightPixels;
                return list->currentIndex() == current && list->selectionModel()->isSelected(current)
                       && highlightPixels >= 100;
            };
            // The list follows the viewer through queued signals: give a
            // loaded machine a moment before calling the page unmarked.
            const auto check = [&](const char* when) {
                if (!QTest::qWaitFor(highlighted, 5000))
                    notHighlighted << QString::fromLatin1(when);
            };
            check("opened");
            const int listed = list->model()->rowCount();
            clickAt(m_preview.get(), centreInWindow(m_preview->SpeedButton5));
            QTRY_VERIFY_WITH_TIMEOUT(list->model()->rowCount() > listed + 5, 60000); // rows come as counted
            check("count grown");
            QTRY_VERIFY_WITH_TIMEOUT(!viewer().isBusy(), 120000);
            check("count done");
            const QModelIndex page4 = list->model()->index(3, 0);
            clickAt(m_preview.get(), list->viewport()->mapTo(m_preview.get(), list->visualRect(page4).center()));
            QCOMPARE(viewer().absolutePageNo(), 4);
            check("thumbnail clicked");
            QTest::keyClick(m_preview->NumEdit1, Qt::Key_End, Qt::ControlModifier);
            check("last page");
        });
        QVERIFY2(notHighlighted.isEmpty(), qPrintable(notHighlighted.join(QStringLiteral(", "))));
    }

    // Find by keys: Ctrl+F to the find box, Enter and F3 for the next
    // match, Shift+F3 for the previous; the options by clicks. Lines 5, 100
    // and 150 (pages 1, 4 and 6, 28 lines a page) carry the names.
    void findWithKeys_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<bool>("matchAccents");
        QTest::addColumn<QList<int>>("nextPages"); // Enter, then F3 three times
        QTest::addColumn<int>("previousPage");     // Shift+F3 after them
        QTest::newRow("neither case nor accents") << "sao paulo" << false << false << QList<int>{1, 4, 6, 1} << 6;
        QTest::newRow("part of a word") << "PAUL" << false << false << QList<int>{1, 4, 6, 1} << 6;
        QTest::newRow("accents matter") << "São Paulo" << false << true << QList<int>{1, 6, 1, 6} << 1;
        QTest::newRow("case matters") << "SAO PAULO" << true << false << QList<int>{4, 4, 4, 4} << 4;
        QTest::newRow("both matter") << "são paulo" << true << true << QList<int>{6, 6, 6, 6} << 6;
    }

    void findWithKeys()
    {
        QFETCH(QString, text);
        QFETCH(bool, matchCase);
        QFETCH(bool, matchAccents);
        QFETCH(QList<int>, nextPages);
        QFETCH(int, previousPage);
        useRows(200, {{5, QStringLiteral("São Paulo")},
                      {100, QStringLiteral("SAO PAULO")},
                      {150, QStringLiteral("são paulo (capital)")}});
        QList<int> pages;
        QStringList notShown;
        runShown([&] {
            QTRY_VERIFY(!viewer().isBusy());
            chooseZoomByClicks(8); // 150 %: the page taller than the view
            if (matchCase)
                clickAt(m_preview.get(), centreInWindow(m_preview->chkMaiusculas));
            if (matchAccents)
                clickAt(m_preview.get(), centreInWindow(m_preview->chkAcentos));
            QCOMPARE(m_preview->chkMaiusculas->isChecked(), matchCase);
            QCOMPARE(m_preview->chkAcentos->isChecked(), matchAccents);
            QTest::keyClick(m_preview->NumEdit1, Qt::Key_F, Qt::ControlModifier);
            QVERIFY(m_preview->edtLocalizar->hasFocus());
            typeText(m_preview->edtLocalizar, text);
            const auto seen = [&](const QString& step) {
                pages << viewer().absolutePageNo();
                if (m_preview->currentMatch().page != viewer().absolutePageNo() || !highlightShown())
                    notShown << step;
            };
            QTest::keyClick(m_preview->edtLocalizar, Qt::Key_Return);
            seen(QStringLiteral("Enter"));
            for (int i = 1; i < nextPages.size(); ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_F3);
                seen(QStringLiteral("F3 #%1").arg(i));
            }
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F3, Qt::ShiftModifier);
            seen(QStringLiteral("Shift+F3"));
        });
        QCOMPARE(pages, nextPages + QList<int>{previousPage});
        QCOMPARE(notShown, QStringList());
    }

    // A text on no page says so in the status line, and marks nothing.
    void findSaysWhenNothingIsFound()
    {
        QString status;
        int page = 0;
        bool marked = true;
        runShown([&] {
            QTRY_VERIFY(!viewer().isBusy());
            viewer().gotoPage(3);
            QTest::keyClick(m_preview->NumEdit1, Qt::Key_F, Qt::ControlModifier);
            typeText(m_preview->edtLocalizar, QStringLiteral("Recife"));
            QTest::keyClick(m_preview->edtLocalizar, Qt::Key_Return);
            status = m_preview->L_Status->text();
            page = viewer().absolutePageNo();
            marked = !viewer().highlight().isEmpty();
        });
        QCOMPARE(status, QStringLiteral("\"Recife\" não encontrado"));
        QCOMPARE(page, 3);
        QVERIFY(!marked);
    }

    // Ctrl+S: a file dialog offering the report's name in the documents
    // folder, then the "PDFFile" device's output; the page shown stays.
    void saveAsPdfWithCtrlS_data()
    {
        QTest::addColumn<bool>("chosen");
        QTest::addColumn<bool>("duringTheCount");
        QTest::newRow("saved") << true << false;
        QTest::newRow("saved while counting") << true << true;
        QTest::newRow("dialog cancelled") << false << false;
    }

    void saveAsPdfWithCtrlS()
    {
        QFETCH(bool, chosen);
        QFETCH(bool, duringTheCount);
        if (duringTheCount) {
            useRows(3000);
            m_rows->m_microsecondsPerRow = 500; // still counting when Ctrl+S comes
        }
        QTemporaryDir dir;
        ScriptedDialogs dialogs;
        const QString file = dir.filePath(QStringLiteral("salvo.pdf"));
        dialogs.nextSaveFileName = chosen ? file : QString();
        int pageAfter = 0;
        bool busyWhenSaved = false;
        QString status;
        runShown([&] {
            if (!duringTheCount)
                QTRY_VERIFY(!viewer().isBusy());
            QTRY_VERIFY(viewer().pageCount() >= 3);
            viewer().gotoPage(3);
            busyWhenSaved = viewer().isBusy();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
            pageAfter = viewer().absolutePageNo();
            status = m_preview->L_Status->text();
        });
        QCOMPARE(busyWhenSaved, duringTheCount);
        QCOMPARE(dialogs.saveDialogs, 1);
        QCOMPARE(dialogs.saveDefaultSuffix, QStringLiteral("pdf"));
        QCOMPARE(dialogs.saveInitialPath, defaultPdfFileName(*m_report));
        QCOMPARE(QFileInfo(dialogs.saveInitialPath).fileName(), QStringLiteral("Listagem.pdf"));
        QCOMPARE(pageAfter, 3);
        if (!chosen) {
            QVERIFY(QDir(dir.path()).isEmpty());
            return;
        }
        QVERIFY2(status.contains(QDir::toNativeSeparators(file)), qPrintable(status));
        QCOMPARE(pdfPages(file), m_report->pageCount());
        QVERIFY(runTool(QStringLiteral("pdfinfo"), {file}).contains(QStringLiteral("Report engine")));
        // The same as the "PDFFile" device writes.
        OutputSettings output = m_report->output();
        output.deviceType = QStringLiteral("PDFFile");
        output.textFileName = dir.filePath(QStringLiteral("device.pdf"));
        m_report->setOutput(output);
        QVERIFY(printToDevice(*m_report));
        const QString saved = runTool(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
        QVERIFY(saved.contains(QStringLiteral("Cliente 200")));
        QCOMPARE(saved, runTool(QStringLiteral("pdftotext"), {output.textFileName, QStringLiteral("-")}));
    }

    // Where a PDF goes unless the user says otherwise.
    void defaultPdfFile_data()
    {
        QTest::addColumn<bool>("documentsFolder");
        QTest::addColumn<QString>("outputFile"); // the report's, under the home folder
        QTest::addColumn<QString>("expected");   // under the home folder
        QTest::newRow("documents folder") << true << "" << "Documents/Listagem.pdf";
        QTest::newRow("no documents folder") << false << "" << "Listagem.pdf";
        QTest::newRow("the report's output file") << true << "saidas/VEN111.pdf" << "saidas/VEN111.pdf";
        QTest::newRow("output file in a missing folder") << true << "faltando/VEN111.pdf" << "VEN111.pdf";
    }

    void defaultPdfFile()
    {
        QFETCH(bool, documentsFolder);
        QFETCH(QString, outputFile);
        QFETCH(QString, expected);
        QTemporaryDir home;
        const QByteArray oldHome = qgetenv("HOME");
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
        const auto restore = qScopeGuard([&] {
            qputenv("HOME", oldHome);
            qputenv("XDG_CONFIG_HOME", oldConfig);
        });
        QDir(home.path()).mkpath(QStringLiteral("saidas"));
        if (documentsFolder)
            QDir(home.path()).mkpath(QStringLiteral("Documents"));
        if (!outputFile.isEmpty()) {
            OutputSettings output = m_report->output();
            output.textFileName = home.filePath(outputFile);
            m_report->setOutput(output);
        }
        QCOMPARE(defaultPdfFileName(*m_report), home.filePath(expected));
    }

    // The print dialog offers the report's PDF file; printing to a PDF
    // file writes the chosen pages through the report's own PDF writer.
    void printingToAPdfFile()
    {
        struct PrintToFile : ScriptedDialogs {
            QString offered, file;
            bool printDialog(QPrinter& printer, QWidget*) override
            {
                offered = printer.outputFileName();
                printer.setOutputFileName(file);
                printer.setPrintRange(QPrinter::PageRange);
                printer.setFromTo(2, 3);
                return true;
            }
        } dialogs;
        QTemporaryDir dir;
        dialogs.file = dir.filePath(QStringLiteral("impresso.pdf"));
        runShown([&] {
            QTRY_VERIFY(!viewer().isBusy());
            clickAt(m_preview.get(), centreInWindow(m_preview->B_Imprime));
        });
        QCOMPARE(dialogs.offered, defaultPdfFileName(*m_report));
        QCOMPARE(pdfPages(dialogs.file), 2);
        QVERIFY(runTool(QStringLiteral("pdfinfo"), {dialogs.file}).contains(QStringLiteral("Report engine")));
        const QString text = runTool(QStringLiteral("pdftotext"), {dialogs.file, QStringLiteral("-")});
        QVERIFY(text.contains(QStringLiteral("Cliente 29")));  // page 2's first line
        QVERIFY(text.contains(QStringLiteral("Cliente 84")));  // page 3's last
        QVERIFY(!text.contains(QStringLiteral("Cliente 28"))); // page 1's last
    }
};

QTEST_MAIN(TestPreview)
#include "tst_preview.moc"
