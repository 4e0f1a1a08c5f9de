// Every window the library shows, on the demo host database, rendered
// offscreen and checked as drawn: no two visible sibling controls overlap,
// none lies outside its parent, every button's text or glyph fits it.

#include "common/host_fixture.h"
#include "common/scripted_dialogs.h"
#include "data/datamodule_library.h"
#include "framework/date_field_edit.h"
#include "framework/numedit.h"
#include "framework/u_preview.h"
#include "framework/u_relatorio_exportar.h"
#include "host/library.h"
#include "host/u_erro.h"
#include "host/u_processar_contabilizacao_inconsistencia.h"
#include "lookup/pesquisa_global.h"
#include "lookup/pesquisa_global2.h"
#include "lookup/pesquisa_global5.h"
#include "lookup/pesquisa_global5_report.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/report/widgets/report_viewer.h"
#include "platform/ui/application.h"
#include "reports/ven111/u_rcomissoes_faturamento_liquidacao.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <functional>
#include <map>

namespace {

using Window = TF_RComissoesFaturamentoLiquidacao;

QString nameOf(const QWidget* widget)
{
    // Labels a control in fault messages by its object name, or by its class name (e.g. "QLabel")
    // when the name is empty, so unnamed controls still show up in the report.
    const QString name = widget->objectName();
    return name.isEmpty() ? QString::fromLatin1(widget->metaObject()->className()) : name;
}

// What a scroll area shows is scrolled: its contents may lie beyond it.
bool isScrolledContents(const QWidget* widget)
{
    const QWidget* parent = widget->parentWidget();
    // True only when the grandparent is a QAbstractScrollArea and the parent is that area's
    // viewport. Such contents are left out of layoutFaults' bounds and overlap checks, because
    // scrolling lets them extend past the viewport.
    const auto* area = parent ? qobject_cast<const QAbstractScrollArea*>(parent->parentWidget()) : nullptr;
    return area && area->viewport() == parent;
}

// Where a control draws within its parent: a bare container (a plain
// widget that paints nothing of its own, such as a toolbar's row) only
// where its visible controls are.
QRect drawnRect(const QWidget* widget)
{
    // Only a widget whose exact class is QWidget counts as bare, and only if it does not fill its
    // background. Any subclass, or a plain QWidget with autoFillBackground set, reports its whole
    // geometry.
    const bool bareContainer =
        widget->metaObject() == &QWidget::staticMetaObject && !widget->autoFillBackground();
    if (!bareContainer)
        return widget->geometry();
    QRect drawn;
    // Each visible, non-window direct child is reduced recursively and shifted by the container's
    // position, since child geometry is relative to the container. An empty container gives a null
    // QRect, which intersects nothing, so it is never reported as overlapping.
    for (const QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow() && child->isVisible())
            drawn |= drawnRect(child).translated(widget->pos());
    }
    return drawn;
}

// A picture filling its parent behind every other control (a window's
// background bitmap) is no control the others could hide.
bool isBackdrop(const QWidget* widget)
{
    const auto* picture = qobject_cast<const QLabel*>(widget);
    const QWidget* parent = widget->parentWidget();
    // All conditions must hold: a QLabel with a pixmap, geometry equal to the parent's full rect,
    // and first among the parent's widget children. value(0) yields nullptr when the parent has no
    // widget children.
    return picture && !picture->pixmap().isNull() && parent && widget->geometry() == parent->rect()
        && parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).value(0) == widget;
}

QString textOf(const QAbstractButton& button)
{
    QString text = button.text();
    // Drops each '&' that is not followed by another '&'. So "&Save" becomes "Save", and "A && B"
    // keeps one '&' and becomes "A & B", matching how the caption is displayed.
    text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    return text;
}

// The button's caption or glyph, where it does not fit.
QString buttonFault(const QAbstractButton& button)
{
    const QString text = textOf(button);
    const QFontMetrics metrics(button.font());
    // For radio buttons and check boxes, sizeHint covers both the indicator and the caption. They
    // return here, so the caption and glyph rules below never apply to them.
    if (qobject_cast<const QRadioButton*>(&button) || qobject_cast<const QCheckBox*>(&button)) {
        const QSize needed = button.sizeHint(); // the box and its caption
        if (needed.width() > button.width() || needed.height() > button.height())
            return QStringLiteral("needs %1x%2").arg(needed.width()).arg(needed.height());
        return QString();
    }
    // Adds a 4 px margin to the text's advance. A caption advancing 60 px needs a 64 px wide
    // button, so a 63 px button fails. Only the first failing rule is reported per button.
    if (!text.isEmpty() && metrics.horizontalAdvance(text) + 4 > button.width())
        return QStringLiteral("caption '%1' needs %2 px").arg(text).arg(metrics.horizontalAdvance(text) + 4);
    if (!text.isEmpty() && metrics.height() > button.height())
        return QStringLiteral("caption taller than the button");
    const auto* tool = qobject_cast<const QToolButton*>(&button);
    // The icon counts unless the button is a tool button in text-only style. It is compared with
    // the whole button size, with no margin.
    const bool glyphShown = !button.icon().isNull() && !(tool && tool->toolButtonStyle() == Qt::ToolButtonTextOnly);
    if (glyphShown && (button.iconSize().width() > button.width() || button.iconSize().height() > button.height()))
        return QStringLiteral("glyph larger than the button");
    return QString();
}

// Every fault of the window's controls as drawn.
QStringList layoutFaults(QWidget* window)
{
    QStringList faults;
    QList<QWidget*> containers{window};
    // The window plus every descendant at any depth; each one is checked as a parent of its direct
    // children.
    containers += window->findChildren<QWidget*>();
    for (QWidget* parent : containers) {
        // Hidden containers and nested windows are skipped as parents. The descendants of a nested
        // window are still in the list and are checked in their own right.
        if (!parent->isVisible() || (parent != window && parent->isWindow()))
            continue;
        QList<QWidget*> children;
        for (QObject* object : parent->children()) {
            auto* child = qobject_cast<QWidget*>(object);
            if (child && !child->isWindow() && child->isVisible() && !isScrolledContents(child)) {
                // A backdrop is dropped so it is not reported as overlapping every control laid
                // over it.
                if (isBackdrop(child) && parent->rect().contains(child->geometry()))
                    continue;
                children << child;
            }
        }
        for (int i = 0; i < children.size(); ++i) {
            QWidget* child = children.at(i);
            // The bounds test uses the full geometry, while the overlap test uses drawnRect. A
            // bare container that sticks out still fails here, but only its visible controls can
            // overlap.
            if (!parent->rect().contains(child->geometry()))
                faults << QStringLiteral("%1 lies outside %2").arg(nameOf(child), nameOf(parent));
            // Each unordered pair is tested once. Four children give six tests, so each overlap is
            // reported only once.
            for (int j = i + 1; j < children.size(); ++j) {
                if (drawnRect(child).intersects(drawnRect(children.at(j))))
                    faults << QStringLiteral("%1 overlaps %2 in %3")
                                  .arg(nameOf(child), nameOf(children.at(j)), nameOf(parent));
            }
            if (const auto* button = qobject_cast<const QAbstractButton*>(child)) {
                const QString fault = buttonFault(*button);
                if (!fault.isEmpty())
                    faults << nameOf(child) + QStringLiteral(": ") + fault;
            }
        }
    }
    // An empty list means the window passed every check.
    return faults;
}

// Runs `check` on the window `shown` names once it is up inside the modal
// loop `open` starts, then `close` ends it; waits for nothing when it never
// shows.
void whileShown(const std::function<QWidget*()>& shown, const std::function<void(QWidget*)>& check,
                const std::function<void(QWidget*)>& close, const std::function<void()>& open)
{
    QTimer poll;
    bool done = false;
    // The timer is started before open() because open() runs a modal loop and returns only after
    // the window closes. Each 10 ms tick fires inside that loop.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // shown is called on every tick, so the global it returns is read at that moment rather
        // than before open() ran.
        QWidget* window = shown();
        if (done || !window || !window->isVisible())
            return;
        done = true;
        poll.stop();
        window->grab(); // laid out and painted as the screen would show it
        check(window);
        // Closing the window ends the modal loop, which lets open() return.
        close(window);
    });
    poll.start(10);
    open();
    // QVERIFY2 returns only from this function. The caller carries on, and windowsAsDrawn then
    // catches the case through its control count.
    QVERIFY2(done, "the window never showed");
}

void reject(QWidget* window)
{
    // Requires the window to be a QDialog; reject ends its exec loop.
    static_cast<QDialog*>(window)->reject();
}

} // namespace

class TestWindows : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<HostFixture> m_host;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    // Created after the library starts and the database handle is set, and destroyed first in
    // cleanupTestCase.
    std::unique_ptr<Window> m_ven111;

    // Opens the named window with the demo's data in it and hands it to
    // `check` while it shows.
    void showWindow(const QString& which, const std::function<void(QWidget*)>& check)
    {
        // Shared by the lookup rows. The first-generation lookup appends a WHERE clause that uses
        // the :WordSearch parameter.
        const QString agents = QStringLiteral(
            "SELECT CODIGO_REPRESENTANTE \"Código\", NOME_FANTASIA \"Nome Fantasia\", RAZAO_SOCIAL \"Razão Social\" "
            "FROM TARCO_FIN.REPRESENTANTE");
        if (which == QLatin1String("VEN111 filter window")) {
            // This window has been shown since initTestCase, so it is checked directly, with no
            // modal loop.
            m_ven111->grab();
            check(m_ven111.get());
        } else if (which == QLatin1String("date calendar")) {
            m_ven111->edtDataFatIni->showCalendar();
            QWidget* popup = m_ven111->edtDataFatIni->calendar()->window();
            popup->grab();
            check(popup);
            // Hidden again so that later rows start without the popup on screen.
            popup->hide();
        } else if (which == QLatin1String("lookup, search panel")) {
            // Opened through the window's own button rather than by calling the lookup directly.
            whileShown([] { return F_PesquisaGlobal5; }, check, reject,
                       [&] { m_ven111->B_Agente->click(); });
        } else if (which == QLatin1String("lookup, grid alone")) {
            whileShown([] { return F_PesquisaGlobal5; }, check, reject,
                       [&] { F_PesquisaGlobal5->Open(agents, 1, 2, 3, pgSingle, QString()); });
        } else if (which == QLatin1String("lookup, second generation")) {
            whileShown([] { return F_PesquisaGlobal2; }, check, reject,
                       [&] { F_PesquisaGlobal2->Open(agents, 1, 2, 1, pgWordSearch); });
        } else if (which == QLatin1String("lookup, first generation")) {
            whileShown([] { return F_PesquisaGlobal; }, check, reject, [&] {
                F_PesquisaGlobal->Query->setSqlText(agents + QStringLiteral(" WHERE UPPER(NOME_FANTASIA) LIKE :WordSearch"));
                F_PesquisaGlobal->WordSearch = true;
                F_PesquisaGlobal->Open();
            });
        } else if (which == QLatin1String("multi-select lookup")) {
            whileShown([] { return F_PesquisaGlobal5Report; }, check, reject, [&] {
                F_PesquisaGlobal5Report->parametrosPesquisa.Sql =
                    QStringLiteral("SELECT 0 SEL, CODIGO_REPRESENTANTE \"Código\", NOME_FANTASIA \"Nome Fantasia\" "
                                   "FROM TARCO_FIN.REPRESENTANTE");
                F_PesquisaGlobal5Report->parametrosPesquisa.utilizaMultiplasSelecao = true;
                F_PesquisaGlobal5Report->Open();
            });
        } else if (which == QLatin1String("preview")) {
            whileShown([] { return F_Preview; }, check,
                       [](QWidget* preview) { static_cast<TF_Preview*>(preview)->close(); },
                       [&] { m_ven111->B_Visualiza->click(); });
        } else if (which == QLatin1String("export window")) {
            whileShown([] { return F_RelatorioExportar; }, check, [](QWidget* w) { static_cast<QDialog*>(w)->close(); },
                       [&] { m_ven111->exportar_relatorio(m_ven111->Q_Relatorio.get(), m_ven111->ppRelatorio.get(), 0); });
        } else if (which == QLatin1String("error window")) {
            whileShown([] { return F_Erro; }, check, [](QWidget*) { F_Erro->SpeedButton1->click(); },
                       [] { F_Erro->Translate(nullptr, std::runtime_error("ORA-01403: no data found")); });
        } else if (which == QLatin1String("accounting inconsistencies")) {
            // Inconsistency rows are written before the listing is built and cleared before it is
            // shown. The listing therefore holds whatever it read during construction, and later
            // rows see the table as it was.
            m_host->exec(QStringLiteral("SELECT tarco_fis__pkg_inconsistencia_contabil__grava_inconsistencia()"));
            TF_ProcessarContabilizacaoInconsistencia listing;
            m_host->exec(QStringLiteral("SELECT tarco_fis__pkg_inconsistencia_contabil__zera_inconsistencia()"));
            listing.show();
            QVERIFY(QTest::qWaitForWindowExposed(&listing));
            listing.grab();
            check(&listing);
        } else {
            // An unknown name fails the row; QFAIL returns at once.
            QFAIL("no such window");
        }
    }

private slots:
    void initTestCase()
    {
        m_host = std::make_unique<HostFixture>();
        // Steps run in dependency order: connect, start the library, give Database1 the host's
        // handle and set company 1, then build the window that uses them.
        m_host->connect();
        library::StartUp();
        DataModule_Library->Database1->setHandle(&m_host->db);
        DataModule_Library->SetEmpresa(1);
        F_Erro = new TF_Erro; // DBSync's error window
        m_dialogs = std::make_unique<ScriptedDialogs>();
        m_ven111 = std::make_unique<Window>();
        m_ven111->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_ven111.get()));
        // A filled-in window: a team, an agent, a period with rows.
        m_ven111->edtEquipeVenda->setText(QStringLiteral("10"));
        // Each exit handler is called right after its field is set, as leaving the field would do.
        m_ven111->edtEquipeVendaExit(m_ven111->edtEquipeVenda);
        m_ven111->edtRep->setValue(10);
        m_ven111->edtRepExit(m_ven111->edtRep);
        m_ven111->edtDataFatIni->setText(QStringLiteral("01012020"));
        m_ven111->edtDataFatFim->setText(QStringLiteral("31122030"));
    }

    void cleanupTestCase()
    {
        // Teardown reverses setup. The handle is detached before LibExit, and the host goes last
        // so its connection outlives everything that uses it.
        m_ven111.reset();
        m_dialogs.reset();
        delete F_Erro;
        F_Erro = nullptr;
        DataModule_Library->Database1->setHandle(nullptr);
        library::LibExit();
        m_host.reset();
    }

    void windowsAsDrawn_data()
    {
        QTest::addColumn<QString>("window");
        // Each row name must match a key in showWindow exactly; a mismatch ends in QFAIL.
        for (const char* window :
             {"VEN111 filter window", "date calendar", "lookup, search panel", "lookup, grid alone",
              "lookup, second generation", "lookup, first generation", "multi-select lookup", "preview",
              "export window", "error window", "accounting inconsistencies"})
            QTest::newRow(window) << QString::fromLatin1(window);
    }
    void windowsAsDrawn()
    {
        QFETCH(QString, window);
        QStringList faults;
        int controls = 0;
        // Results are copied out inside the callback, because the window is closed or hidden once
        // the callback returns.
        showWindow(window, [&](QWidget* shown) {
            faults = layoutFaults(shown);
            controls = int(shown->findChildren<QWidget*>().size());
        });
        // Zero here means check never ran, for example when the window never showed. faults would
        // then be empty, so this check must come first.
        QVERIFY(controls > 0);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        // A message collected by ScriptedDialogs fails the row and reports the first one. value(0)
        // yields an empty entry when nothing was collected.
        QVERIFY2(m_dialogs->messages.isEmpty(), qPrintable(m_dialogs->messages.value(0).text));
    }
};

// Builds the application object and runs each private slot, with windowsAsDrawn once per data row.
QTEST_MAIN(TestWindows)
#include "tst_windows.moc"
