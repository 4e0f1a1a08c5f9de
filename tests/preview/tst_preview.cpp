// The preview window on a small report: generation once per showing, the
// page field, the paging keys and buttons, zoom and closing.

#include "common/scripted_dialogs.h"
#include "framework/numedit.h"
#include "framework/toolbar.h"
#include "framework/c_print_form5.h"
#include "framework/u_preview.h"
#include "platform/report/report.h"
#include "platform/report/widgets/report_viewer.h"
#include "platform/ui/application.h"

#include <QComboBox>
#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <stdexcept>

using namespace platform::report;

namespace {

// Rows in memory; optionally failing when the engine starts reading.
class Rows : public TablePipeline {
public:
    Rows(int count, bool failing) : TablePipeline({QStringLiteral("N")}, rows(count)), m_failing(failing) {}
    void first() override
    {
        if (m_failing)
            throw std::runtime_error("ORA-03113: end-of-file on communication channel");
        TablePipeline::first();
    }
    bool m_failing;

private:
    static QList<QVariantList> rows(int count)
    {
        QList<QVariantList> list;
        for (int i = 1; i <= count; ++i)
            list.append({QVariant(double(i))});
        return list;
    }
};

ReportDefinition listing()
{
    ReportDefinition definition;
    definition.detail.name = QStringLiteral("detail");
    definition.detail.height = 10;
    DataText number;
    number.name = QStringLiteral("numero");
    number.field = QStringLiteral("N");
    number.frame = {0, 0, 40, 5};
    number.displayFormat = QStringLiteral("#,0");
    definition.detail.elements.push_back(number);
    return definition;
}

} // namespace

class TestPreview : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Rows> m_rows;
    std::unique_ptr<Report> m_report;
    std::unique_ptr<TF_Preview> m_preview;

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

private slots:
    void init()
    {
        m_rows = std::make_unique<Rows>(200, false);
        m_report = std::make_unique<Report>(listing());
        m_report->setPipeline(m_rows.get());
        m_preview = std::make_unique<TF_Preview>();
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
            m_preview->SpeedButton6->click();
            afterLast = viewer().absolutePageNo();
            fieldAfterLast = int(m_preview->NumEdit1->value());
            m_preview->SpeedButton4->click();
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
};

QTEST_MAIN(TestPreview)
#include "tst_preview.moc"
