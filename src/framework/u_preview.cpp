/*
 * Implements the modal report preview window: a toolbar of paging, zoom and find controls, a
 * thumbnail list beside the page viewer, a status line and a popup menu whose shortcuts act
 * anywhere in the window. Execute hands the report to the viewer, the thumbnail model and a fresh
 * search, then runs the dialog; showing the window sets the zoom list and focuses the page field,
 * and entering that field generates the report once per showing. The viewer's signals drive the
 * rest: page changes update the page field and the highlighted thumbnail, count changes add
 * thumbnail rows, and status changes update the label. Thumbnails are rendered lazily by a list
 * model, cached by page number, and painted directly by a delegate. Find keeps the last match so
 * repeated F3 presses continue from it while it stays on the page shown.
 */
#include "u_preview.h"

#include "framework/numedit.h"
#include "framework/toolbar.h"
#include "platform/core/datetime.h"
#include "platform/report/output/pdf/pdf_writer.h"
#include "platform/report/report.h"
#include "platform/report/widgets/report_printer.h"
#include "platform/report/widgets/report_viewer.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/guard.h"
#include "platform/ui/style_cache.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QAction>
#include <QCache>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QAbstractItemView>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>
#include <array>
#include <stdexcept>

TF_Preview* F_Preview = nullptr;

using platform::report::ReportViewer;
using platform::ui::connectGuarded;

// Page thumbnails, drawn when the list first shows them and kept in a small
// cache: a long report never renders more than the visible ones.
class TF_Preview::ThumbnailModel : public QAbstractListModel {
public:
    // Thumbnail width in pixels; the height follows the page's proportions, and the list's width
    // and icon size are derived from this value.
    static constexpr int kWidth = 96;

    // The cache's maximum cost is 96 and each insert costs 1, so at most 96 thumbnails are kept;
    // QCache drops the least recently used ones first.
    explicit ThumbnailModel(QObject* parent) : QAbstractListModel(parent), m_cache(96) {}

    // The reset brackets the switch so views drop every row of the old report; the old report's
    // signals are disconnected so its layout changes no longer redraw this model, and the count
    // starts at zero until the viewer reports one.
    void setReport(platform::report::Report* report)
    {
        beginResetModel();
        if (m_report)
            disconnect(m_report, nullptr, this, nullptr);
        m_report = report;
        m_count = 0;
        m_cache.clear();
        if (report) // pages drawn while counting print the page count as "?"
            connect(report, &platform::report::Report::layoutFinished, this, &ThumbnailModel::redraw);
        endResetModel();
    }

    // Rows follow the count; growing keeps the current row (and so the
    // highlighted thumbnail).
    void setPageCount(int count)
    {
        // Growing inserts only the new rows, e.g. going from 3 to 5 inserts rows 3 and 4, so
        // existing rows and the selection are kept.
        if (count > m_count) {
            beginInsertRows({}, m_count, count - 1);
            m_count = count;
            endInsertRows();
        } else if (count < m_count) {
            // Shrinking resets the model and its cache; the reset loses the current index, which
            // showCurrentThumbnail restores through its modelReset connection.
            beginResetModel();
            m_count = count;
            m_cache.clear();
            endResetModel();
        }
    }

    // Clears every cached thumbnail and tells the views that every row's decoration changed, so
    // the visible ones are drawn again with the finished layout.
    void redraw()
    {
        m_cache.clear();
        if (m_count > 0)
            emit dataChanged(index(0), index(m_count - 1), {Qt::DecorationRole});
    }

    // A flat list: only the invisible root has children.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_count; }

    QVariant data(const QModelIndex& index, int role) const override
    {
        // Without a report (or once it is destroyed, as the QPointer then reads null) every role
        // is empty.
        if (!index.isValid() || !m_report)
            return {};
        // Rows are 0-based and pages 1-based: row 0 is labelled and drawn as page 1.
        if (role == Qt::DisplayRole)
            return QString::number(index.row() + 1);
        if (role == Qt::DecorationRole)
            return thumbnail(index.row() + 1);
        // Room for the thumbnail plus the label and margins; e.g. a 595 x 842 page gives a 135 px
        // thumbnail and a 108 x 163 item.
        if (role == Qt::SizeHintRole)
            return QSize(kWidth + 12, thumbnailHeight() + 28);
        return {};
    }

private:
    // Height at kWidth with the page's aspect ratio, e.g. 96 * 842 / 595 = 135 (truncated); a page
    // with no width gives a square.
    int thumbnailHeight() const
    {
        const QSizeF page = m_report->pageSize();
        return page.width() > 0 ? int(kWidth * page.height() / page.width()) : kWidth;
    }

    // Returns the cached pixmap for this 1-based page number, or renders it once and caches it.
    QPixmap thumbnail(int number) const
    {
        if (QPixmap* cached = m_cache.object(number))
            return *cached;
        // The white fill is what remains when the page is missing or fails to draw.
        QImage image(kWidth, thumbnailHeight(), QImage::Format_RGB32);
        image.fill(Qt::white);
        try {
            // A null page is skipped and leaves the thumbnail blank.
            const platform::report::PagePtr page = m_report->page(number);
            if (page) {
                QPainter painter(&image);
                painter.setRenderHint(QPainter::Antialiasing);
                // Scales page units down to the thumbnail's width, e.g. 96 / 595 ≈ 0.16; the same
                // factor is applied to both axes, so the proportions match thumbnailHeight.
                const double scale = kWidth / m_report->pageSize().width();
                painter.scale(scale, scale);
                m_report->paintPage(painter, *page);
            }
        } catch (const std::exception&) {
            // A page that cannot be drawn shows blank; the viewer reports the error.
        }
        // QCache takes ownership of the pixmap; it is read back right after the insert because a
        // cost of 1 never exceeds the cache's limit, so the insert keeps it.
        auto* pixmap = new QPixmap(QPixmap::fromImage(image));
        m_cache.insert(number, pixmap);
        return *pixmap;
    }

    // Guarded pointer: it becomes null if the report object is destroyed while the model still
    // refers to it.
    QPointer<platform::report::Report> m_report;
    int m_count = 0;
    // Mutable because rendering and caching happen inside the const data().
    mutable QCache<int, QPixmap> m_cache;
};

// Paints a thumbnail as it is. As an icon, the style would keep a copy of
// every preview's thumbnails in Qt's process-wide pixmap cache, whose keys
// Qt 6.4 never lets go of.
class TF_Preview::ThumbnailDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Draws the item's background, selection and text through the style with the icon removed,
    // then draws the thumbnail by hand over the decoration rectangle.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        const QPixmap thumbnail = qvariant_cast<QPixmap>(index.data(Qt::DecorationRole));
        item.icon = QIcon(); // the room for it stays
        const QWidget* widget = item.widget;
        const QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
        // Centers a rectangle the size of the thumbnail on the decoration area the style computed,
        // so the pixmap is drawn at its own size, not scaled.
        QRect area(QPoint(), thumbnail.deviceIndependentSize().toSize());
        area.moveCenter(style->subElementRect(QStyle::SE_ItemViewItemDecoration, &item, widget).center());
        painter->drawPixmap(area, thumbnail);
    }
};

namespace {

// The zoom list's entries, in their order, and the viewer setting each one
// selects (a percentage for ZoomSetting::Percentage).
struct ZoomEntry {
    QString text;
    ReportViewer::ZoomSetting setting;
    int percent;
};

// Built once, on the first call; the order is the order of the zoom list, so list index i is
// entries[i], and index 0 (page width) matches the viewer's default zoom.
const std::array<ZoomEntry, 9>& zoomEntries()
{
    using Zoom = ReportViewer::ZoomSetting;
    static const std::array<ZoomEntry, 9> entries{{
        {QStringLiteral("Largura da Página"), Zoom::PageWidth, 0},
        {QStringLiteral("Página Inteira"), Zoom::WholePage, 0},
        {QStringLiteral("Tamanho Normal"), Zoom::Percentage, 100},
        {QStringLiteral("10%"), Zoom::Percentage, 10},
        {QStringLiteral("25%"), Zoom::Percentage, 25},
        {QStringLiteral("50%"), Zoom::Percentage, 50},
        {QStringLiteral("75%"), Zoom::Percentage, 75},
        {QStringLiteral("100%"), Zoom::Percentage, 100},
        {QStringLiteral("150%"), Zoom::Percentage, 150},
    }};
    return entries;
}

// Keeps Esc for an open drop-down list, which closes on it: without this the
// window's Esc shortcut (Sair1) would take the key and close the window.
class EscapeStaysInPopup : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Accepting the ShortcutOverride makes Qt deliver Esc to the focused widget instead of
        // running a shortcut; the event is still passed on, since the base filter does not stop
        // it.
        if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            event->accept(); // the list gets the key as a key press
        return QObject::eventFilter(watched, event);
    }
};

// Glyph buttons (paging, find) are 25 x 25 on their group's row, under its title.
constexpr int kGlyphButtonSize = 25;
// Vertical offset of every control in a group, below the group's title.
constexpr int kGroupRowTop = 18;

// A lowered group of the toolbar, titled, 49 px high.
QGroupBox* toolbarGroup(QWidget* parent, const QString& name, const QString& title, int width)
{
    // Groups have a fixed size and no layout: their controls are placed at fixed coordinates from
    // their left edge.
    auto* group = new QGroupBox(title, parent);
    group->setObjectName(name);
    group->setFixedSize(width, 49);
    return group;
}

// Creates an icon-only button placed at column left on the group's row.
framework::SpeedButton* glyphButton(QWidget* parent, const QString& name, const QString& hint,
                                     QStyle::StandardPixmap glyph, int left)
{
    auto* button = new framework::SpeedButton(parent, name, QString(), hint);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setIcon(platform::ui::standardIcon(parent, glyph));
    button->setFixedSize(kGlyphButtonSize, kGlyphButtonSize); // not the toolbar's text-button size
    button->move(left, kGroupRowTop);
    return button;
}

} // namespace

// Builds the toolbar, the thumbnail list and viewer side by side, and the status strip, in that
// vertical order; the popup menu's actions must exist before bindHandlers connects them.
TF_Preview::TF_Preview(QWidget* parent) : Form(parent)
{
    setObjectName(QStringLiteral("F_Preview"));
    setWindowTitle(QStringLiteral("Visualização"));
    setFont(framework::legacyFont(11));
    setClientSize(979, 692);
    setBorderIcons(true, true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildToolBar());

    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    Thumbnails = new QListView(this);
    Thumbnails->setObjectName(QStringLiteral("Thumbnails"));
    // 40 px beyond the thumbnail width leaves room for the item's margins and the list's scroll
    // bar.
    Thumbnails->setFixedWidth(ThumbnailModel::kWidth + 40);
    // Every row has the same size because every thumbnail takes its height from the one page size,
    // so the view may measure only one row.
    Thumbnails->setUniformItemSizes(true);
    // The icon size allows decorations up to twice as tall as they are wide.
    Thumbnails->setIconSize(QSize(ThumbnailModel::kWidth, ThumbnailModel::kWidth * 2));
    // The list and the viewer take no focus, so keys go to the page field, whose KeyDown handler
    // scrolls and pages the viewer.
    Thumbnails->setFocusPolicy(Qt::NoFocus);
    m_thumbnails = new ThumbnailModel(this);
    Thumbnails->setModel(m_thumbnails);
    Thumbnails->setItemDelegate(new ThumbnailDelegate(Thumbnails));
    body->addWidget(Thumbnails);

    ppViewer1 = new ReportViewer(this);
    ppViewer1->setObjectName(QStringLiteral("ppViewer1"));
    ppViewer1->setFocusPolicy(Qt::NoFocus);
    // Pages are drawn in the palette's base color, so they follow the application's colors.
    ppViewer1->setPageColor(palette().color(QPalette::Base));
    ppViewer1->setPageMargin(30);
    ppViewer1->setZoomSetting(ReportViewer::ZoomSetting::PageWidth);
    // The viewer gets the stretch, taking all width not used by the fixed-width list.
    body->addWidget(ppViewer1, 1);
    layout->addLayout(body, 1);

    auto* Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(15);
    auto* statusLayout = new QHBoxLayout(Panel1);
    statusLayout->setContentsMargins(4, 0, 4, 0);
    L_Status = new QLabel(QStringLiteral("..."), Panel1);
    L_Status->setObjectName(QStringLiteral("L_Status"));
    L_Status->setFont(framework::legacyFont(11, true));
    statusLayout->addWidget(L_Status);
    layout->addWidget(Panel1);

    buildPopupMenu();
    bindHandlers();
    setWindowState(Qt::WindowMaximized);
}

// Clears the global only when it points at this window, so a pointer to another preview is left as
// it is.
TF_Preview::~TF_Preview()
{
    if (F_Preview == this)
        F_Preview = nullptr;
}

QFrame* TF_Preview::buildToolBar()
{
    ToolBar1 = new QFrame(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setFixedHeight(55);
    ToolBar1->setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(ToolBar1);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(0);

    B_Sair = new framework::SpeedButton(ToolBar1, QStringLiteral("B_Sair"), QStringLiteral("&Sair"),
                                        QStringLiteral("Fechar a janela"));
    B_Sair->setIcon(platform::ui::standardIcon(this, QStyle::SP_DialogCloseButton));
    B_Imprime = new framework::SpeedButton(ToolBar1, QStringLiteral("B_Imprime"), QStringLiteral("&Imprime"),
                                           QStringLiteral("Imprimir o relatório"));
    B_Imprime->setIcon(platform::ui::standardIcon(this, QStyle::SP_FileDialogDetailedView));
    // Both text buttons get the same 65 x 50 size with their caption under the icon.
    for (framework::SpeedButton* button : {B_Sair, B_Imprime}) {
        button->setFixedSize(65, 50);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        row->addWidget(button);
    }
    row->addSpacing(framework::kDividerWidth); // ToolButton7

    auto* Panel4 = new QWidget(ToolBar1);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    // A fixed-width panel holding the paging group (155) and the zoom group (138), with a stretch
    // taking the rest.
    Panel4->setFixedSize(543, 50);
    auto* groups = new QHBoxLayout(Panel4);
    groups->setContentsMargins(0, 0, 0, 0);
    groups->addWidget(buildPagingGroup(Panel4));
    groups->addWidget(buildZoomGroup(Panel4));
    groups->addStretch();
    row->addWidget(Panel4);
    row->addWidget(buildFindGroup(ToolBar1));
    row->addStretch();
    return ToolBar1;
}

QWidget* TF_Preview::buildPagingGroup(QWidget* parent)
{
    // Columns on the row: first page at 7, previous at 34, the 34 px page field at 61, next at 98,
    // last at 125; each 25 px button ends 2 px before the next control.
    QGroupBox* Panel2 = toolbarGroup(parent, QStringLiteral("Panel2"), QStringLiteral("Paginação"), 155);
    SpeedButton3 = glyphButton(Panel2, QStringLiteral("SpeedButton3"), QStringLiteral("Primeira página"),
                                QStyle::SP_MediaSkipBackward, 7);
    SpeedButton4 = glyphButton(Panel2, QStringLiteral("SpeedButton4"), QStringLiteral("Página anterior"),
                                QStyle::SP_MediaSeekBackward, 34);
    NumEdit1 = new TNumEdit(Panel2);
    NumEdit1->setObjectName(QStringLiteral("NumEdit1"));
    NumEdit1->setGeometry(61, kGroupRowTop, 34, 24);
    NumEdit1->setAlignment(Qt::AlignHCenter);
    NumEdit1->setFont(framework::legacyFont(13, true));
    NumEdit1->setDecimals(0);
    NumEdit1->setShowSeparator(true);
    // The field starts on page 1, the page the viewer shows first.
    NumEdit1->setValue(1);
    NumEdit1->setToolTip(QStringLiteral("Ir para a página ..."));
    SpeedButton5 = glyphButton(Panel2, QStringLiteral("SpeedButton5"), QStringLiteral("Próxima página"),
                                QStyle::SP_MediaSeekForward, 98);
    SpeedButton6 = glyphButton(Panel2, QStringLiteral("SpeedButton6"), QStringLiteral("Última página"),
                                QStyle::SP_MediaSkipForward, 125);
    return Panel2;
}

QWidget* TF_Preview::buildZoomGroup(QWidget* parent)
{
    QGroupBox* Panel3 = toolbarGroup(parent, QStringLiteral("Panel3"), QStringLiteral("Zoom"), 138);
    AdrockComboBox1 = new QComboBox(Panel3);
    AdrockComboBox1->setObjectName(QStringLiteral("AdrockComboBox1"));
    AdrockComboBox1->setGeometry(7, kGroupRowTop, 124, 24);
    // Items are added in zoomEntries order, which AdrockComboBox1Change relies on when it looks an
    // item up by its text.
    for (const ZoomEntry& entry : zoomEntries())
        AdrockComboBox1->addItem(entry.text);
    AdrockComboBox1->setToolTip(QStringLiteral("Zoom"));
    // The filter is owned by the combo box, so it is destroyed together with it.
    auto* keepEscape = new EscapeStaysInPopup(AdrockComboBox1);
    AdrockComboBox1->view()->installEventFilter(keepEscape);
    // The popup frame is a separate window from the list view, so both get the filter.
    AdrockComboBox1->view()->window()->installEventFilter(keepEscape); // the list's popup frame
    return Panel3;
}

QWidget* TF_Preview::buildFindGroup(QWidget* parent)
{
    QGroupBox* Panel5 = toolbarGroup(parent, QStringLiteral("Panel5"), QStringLiteral("Localizar"), 280);
    edtLocalizar = new QLineEdit(Panel5);
    edtLocalizar->setObjectName(QStringLiteral("edtLocalizar"));
    edtLocalizar->setGeometry(7, kGroupRowTop, 150, 24);
    edtLocalizar->setToolTip(QStringLiteral("Texto a localizar no relatório (Enter ou F3: próxima; Shift+F3: anterior)"));
    B_LocalizarAnterior = glyphButton(Panel5, QStringLiteral("B_LocalizarAnterior"),
                                       QStringLiteral("Localizar anterior (Shift+F3)"), QStyle::SP_ArrowUp, 161);
    B_LocalizarProxima = glyphButton(Panel5, QStringLiteral("B_LocalizarProxima"),
                                      QStringLiteral("Localizar próxima (F3)"), QStyle::SP_ArrowDown, 188);
    // Creates a checkable toggle on the find row; the two toggles' checked states become the
    // search options in findInReport.
    auto option = [Panel5](const QString& name, const QString& caption, const QString& hint, int left) {
        auto* button = new QToolButton(Panel5);
        button->setObjectName(name);
        button->setText(caption);
        button->setToolTip(hint);
        button->setCheckable(true);
        button->setAutoRaise(true);
        // Taking no focus keeps the focus in the find box when a toggle is clicked.
        button->setFocusPolicy(Qt::NoFocus);
        button->setGeometry(left, kGroupRowTop, kGlyphButtonSize, kGlyphButtonSize);
        return button;
    };
    chkMaiusculas = option(QStringLiteral("chkMaiusculas"), QStringLiteral("Aa"),
                           QStringLiteral("Diferenciar maiúsculas e minúsculas"), 219);
    chkAcentos = option(QStringLiteral("chkAcentos"), QStringLiteral("Áa"), QStringLiteral("Diferenciar acentos"), 248);
    return Panel5;
}

void TF_Preview::buildPopupMenu()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // Creates a menu entry that is also a window action, so its shortcut works even when the menu
    // is never shown.
    auto item = [this](const QString& name, const QString& caption, const QKeySequence& shortcut) {
        QAction* action = PopupMenu1->addAction(caption);
        action->setObjectName(name);
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action); // the shortcut works from any control of the window
        return action;
    };
    Imprime1 = item(QStringLiteral("Imprime1"), QStringLiteral("Imprime"), QKeySequence(Qt::CTRL | Qt::Key_P));
    SalvarPDF1 = item(QStringLiteral("SalvarPDF1"), QStringLiteral("Salvar em PDF ..."),
                      QKeySequence(Qt::CTRL | Qt::Key_S));
    PopupMenu1->addSeparator();
    Irparapgina1 = item(QStringLiteral("Irparapgina1"), QStringLiteral("Ir para página ..."),
                        QKeySequence(Qt::CTRL | Qt::Key_G));
    Zoom1 = item(QStringLiteral("Zoom1"), QStringLiteral("Zoom"), QKeySequence(Qt::CTRL | Qt::Key_Z));
    Localizar1 = item(QStringLiteral("Localizar1"), QStringLiteral("Localizar ..."),
                      QKeySequence(Qt::CTRL | Qt::Key_F));
    LocalizarProxima1 = item(QStringLiteral("LocalizarProxima1"), QStringLiteral("Localizar próxima"),
                             QKeySequence(Qt::Key_F3));
    LocalizarAnterior1 = item(QStringLiteral("LocalizarAnterior1"), QStringLiteral("Localizar anterior"),
                              QKeySequence(Qt::SHIFT | Qt::Key_F3));
    PopupMenu1->addSeparator();
    // Esc runs Sair1, which clicks B_Sair and closes the window; EscapeStaysInPopup keeps this
    // from happening while the zoom list is open.
    Sair1 = item(QStringLiteral("Sair1"), QStringLiteral("Sair"), QKeySequence(Qt::Key_Escape));
    // A right click anywhere in the window opens the menu at the clicked point, mapped to screen
    // coordinates.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(mapToGlobal(at)); });
}

void TF_Preview::bindHandlers()
{
    connectGuarded(this, &Form::shown, this, &TF_Preview::FormShow);
    connectGuarded(NumEdit1, &TNumEdit::entered, this, &TF_Preview::NumEdit1Enter);
    connectGuarded(NumEdit1, &TNumEdit::exited, this, &TF_Preview::NumEdit1Exit);
    connectGuarded(NumEdit1, &TNumEdit::keyDown, this, &TF_Preview::NumEdit1KeyDown);
    connectGuarded(ppViewer1, &ReportViewer::pageChanged, this, &TF_Preview::ppViewer1PageChange);
    connectGuarded(ppViewer1, &ReportViewer::statusChanged, this, &TF_Preview::ppViewer1StatusChange);
    // Count changes go to the model directly, adding rows as the viewer counts pages.
    connect(ppViewer1, &ReportViewer::pageCountChanged, m_thumbnails, &ThumbnailModel::setPageCount);
    // Both row signals run showCurrentThumbnail with their arguments dropped, so the highlight
    // catches up once the current page's row exists.
    connect(m_thumbnails, &QAbstractItemModel::rowsInserted, this, &TF_Preview::showCurrentThumbnail);
    connect(m_thumbnails, &QAbstractItemModel::modelReset, this, &TF_Preview::showCurrentThumbnail);
    // Only the user's choice runs the handler; selecting an item in code does not.
    connectGuarded(AdrockComboBox1, &QComboBox::activated, this, &TF_Preview::AdrockComboBox1Change);
    connectGuarded(SpeedButton3, &QToolButton::clicked, this, &TF_Preview::SpeedButton3Click);
    connectGuarded(SpeedButton4, &QToolButton::clicked, this, &TF_Preview::SpeedButton4Click);
    connectGuarded(SpeedButton5, &QToolButton::clicked, this, &TF_Preview::SpeedButton5Click);
    connectGuarded(SpeedButton6, &QToolButton::clicked, this, &TF_Preview::SpeedButton6Click);
    connectGuarded(B_Imprime, &QToolButton::clicked, this, &TF_Preview::B_ImprimeClick);
    connectGuarded(B_Sair, &QToolButton::clicked, this, &TF_Preview::B_SairClick);
    connectGuarded(Imprime1, &QAction::triggered, this, &TF_Preview::Imprime1Click);
    connectGuarded(Irparapgina1, &QAction::triggered, this, &TF_Preview::Irparapgina1Click);
    connectGuarded(Zoom1, &QAction::triggered, this, &TF_Preview::Zoom1Click);
    connectGuarded(Sair1, &QAction::triggered, this, &TF_Preview::Sair1Click);
    connectGuarded(SalvarPDF1, &QAction::triggered, this, &TF_Preview::SalvarPDF1Click);
    connectGuarded(Localizar1, &QAction::triggered, this, &TF_Preview::Localizar1Click);
    connectGuarded(LocalizarProxima1, &QAction::triggered, this, &TF_Preview::LocalizarProxima1Click);
    connectGuarded(LocalizarAnterior1, &QAction::triggered, this, &TF_Preview::LocalizarAnterior1Click);
    // Enter in the find box, F3 and the down-arrow button all search forward.
    connectGuarded(edtLocalizar, &QLineEdit::returnPressed, this, &TF_Preview::LocalizarProxima1Click);
    connectGuarded(B_LocalizarProxima, &QToolButton::clicked, this, &TF_Preview::LocalizarProxima1Click);
    connectGuarded(B_LocalizarAnterior, &QToolButton::clicked, this, &TF_Preview::LocalizarAnterior1Click);
    connectGuarded(Thumbnails, &QListView::clicked, this, &TF_Preview::ThumbnailsClick);
}

void TF_Preview::Execute(platform::report::Report* Report)
{
    // The viewer, the thumbnails and the search all get the same report before the window is
    // shown.
    ppViewer1->setReport(Report);
    m_thumbnails->setReport(Report);
    // Without a report there is no search, and findInReport then only focuses the find box.
    m_search = Report ? std::make_unique<platform::report::ReportSearch>(*Report) : nullptr;
    // A match from an earlier showing must not become the starting point of a new search.
    m_match = {};
    exec();
}

void TF_Preview::done(int result)
{
    ppViewer1->stopGenerating(); // nothing of this showing keeps running
    Form::done(result);
}

void TF_Preview::FormShow(QObject* /*Sender*/)
{
    // Cleared on every showing, so the next entry into the page field generates the report again.
    Executed = false;
    // setCurrentIndex does not emit activated, so this only sets the list's text and leaves the
    // viewer's zoom setting as it is.
    AdrockComboBox1->setCurrentIndex(0);
    // The viewer and the lists take no focus, so the page field is the first
    // control to get it; entering it generates the report.
    NumEdit1->setFocus(Qt::OtherFocusReason);
}

void TF_Preview::NumEdit1Enter(QObject* /*Sender*/)
{
    // Only the first entry into the field after a successful generation is skipped; later entries
    // do nothing.
    if (Executed)
        return;
    ppViewer1->generate(); // a data error leaves Executed clear: the next entry tries again
    Executed = true;
}

void TF_Preview::NumEdit1Exit(QObject* /*Sender*/)
{
    // The field's value goes through text and back to an integer, e.g. a value of 12 gives "12"
    // and page 12; a text that is not a whole number fails toInt.
    const QString text = platform::floatToStr(double(NumEdit1->value()));
    bool ok = false;
    const int page = text.toInt(&ok);
    // The exception carries the offending text.
    if (!ok)
        throw std::runtime_error(QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString());
    ppViewer1->gotoPage(page);
}

void TF_Preview::NumEdit1KeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift)
{
    QScrollBar* vertical = ppViewer1->verticalScrollBar();
    QScrollBar* horizontal = ppViewer1->horizontalScrollBar();
    // True only for Ctrl without Shift or Alt, e.g. Ctrl+Shift+Home is not exact and scrolls to
    // the top of the page instead of going to the first page.
    const bool exactlyCtrl = (Shift & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier))
        == Qt::ControlModifier;
    switch (Key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        NumEdit1Exit(Sender);
        break;
    case Qt::Key_PageUp:
        // At the top of a page, PageUp moves to the previous page and shows its bottom, so reading
        // continues across pages; otherwise it scrolls up ten single steps.
        if (ppViewer1->isAtTop()) {
            ppViewer1->priorPage();
            ppViewer1->scrollToBottom();
        } else {
            vertical->setValue(vertical->value() - 10 * vertical->singleStep());
        }
        break;
    case Qt::Key_PageDown:
        // The mirror of PageUp: at the bottom, the next page is shown from its top.
        if (ppViewer1->isAtBottom()) {
            ppViewer1->nextPage();
            ppViewer1->scrollToTop();
        } else {
            vertical->setValue(vertical->value() + 10 * vertical->singleStep());
        }
        break;
    case Qt::Key_Home:
        // Ctrl+Home and Ctrl+End change page; plain Home and End only scroll within the page
        // shown, and setValue keeps the value inside the scroll bar's range.
        if (exactlyCtrl)
            ppViewer1->firstPage();
        else
            vertical->setValue(0);
        break;
    case Qt::Key_End:
        if (exactlyCtrl)
            ppViewer1->lastPage();
        else
            vertical->setValue(vertical->maximum());
        break;
    case Qt::Key_Left:
        horizontal->setValue(horizontal->value() - horizontal->singleStep());
        break;
    case Qt::Key_Right:
        horizontal->setValue(horizontal->value() + horizontal->singleStep());
        break;
    case Qt::Key_Up:
        vertical->setValue(vertical->value() - vertical->singleStep());
        break;
    case Qt::Key_Down:
        vertical->setValue(vertical->value() + vertical->singleStep());
        break;
    default:
        break;
    }
    // The key is not consumed: the page field handles it as usual.
}

void TF_Preview::ppViewer1PageChange(QObject* /*Sender*/)
{
    // Keeps the page field and the highlighted thumbnail on the page the viewer shows, whatever
    // moved it.
    NumEdit1->setValue(ppViewer1->absolutePageNo());
    showCurrentThumbnail();
}

void TF_Preview::showCurrentThumbnail()
{
    // The list learns of new pages a little after the viewer, so this runs
    // again as rows arrive.
    const int row = ppViewer1->absolutePageNo() - 1;
    // Skips a page with no row yet, e.g. page 7 while only 5 rows exist, and a row already
    // current, so the list is not scrolled again for nothing.
    if (row < 0 || row >= m_thumbnails->rowCount() || Thumbnails->currentIndex().row() == row)
        return;
    Thumbnails->setCurrentIndex(m_thumbnails->index(row));
    Thumbnails->scrollTo(m_thumbnails->index(row));
}

void TF_Preview::ppViewer1StatusChange(QObject* /*Sender*/)
{
    L_Status->setText(ppViewer1->statusText());
}

void TF_Preview::AdrockComboBox1Change(QObject* /*Sender*/)
{
    // The entry is found by its text; "Tamanho Normal" and "100%" both select 100 %, and the first
    // entry that matches wins.
    const QString text = AdrockComboBox1->currentText();
    for (const ZoomEntry& entry : zoomEntries()) {
        if (entry.text != text)
            continue;
        // Percentage entries set a fixed zoom; the other entries select a fit mode and do not use
        // their percent.
        if (entry.setting == ReportViewer::ZoomSetting::Percentage)
            ppViewer1->setZoomPercentage(entry.percent);
        else
            ppViewer1->setZoomSetting(entry.setting);
        break;
    }
    // The focus goes back to the page field so the keyboard keeps paging the viewer.
    NumEdit1->setFocus(Qt::OtherFocusReason);
}

void TF_Preview::SpeedButton3Click(QObject* /*Sender*/)
{
    ppViewer1->firstPage();
}

void TF_Preview::SpeedButton4Click(QObject* /*Sender*/)
{
    ppViewer1->priorPage();
}

void TF_Preview::SpeedButton5Click(QObject* /*Sender*/)
{
    ppViewer1->nextPage();
}

void TF_Preview::SpeedButton6Click(QObject* /*Sender*/)
{
    ppViewer1->lastPage();
}

void TF_Preview::B_ImprimeClick(QObject* /*Sender*/)
{
    ppViewer1->print(); // does nothing while the pages are still being generated
}

void TF_Preview::B_SairClick(QObject* /*Sender*/)
{
    done(QDialog::Rejected);
}

void TF_Preview::Imprime1Click(QObject* /*Sender*/)
{
    // Clicking the button sends the menu and Ctrl+P through the same handler as the toolbar.
    B_Imprime->click();
}

void TF_Preview::Irparapgina1Click(QObject* /*Sender*/)
{
    NumEdit1->setFocus(Qt::ShortcutFocusReason);
}

void TF_Preview::Zoom1Click(QObject* /*Sender*/)
{
    AdrockComboBox1->setFocus(Qt::ShortcutFocusReason);
}

void TF_Preview::Sair1Click(QObject* /*Sender*/)
{
    // Clicking B_Sair sends Esc and the menu through the same close path, done(Rejected).
    B_Sair->click();
}

void TF_Preview::ThumbnailsClick(QObject* /*Sender*/, const QModelIndex& Index)
{
    // Rows are 0-based, pages 1-based.
    ppViewer1->gotoPage(Index.row() + 1);
}

void TF_Preview::SalvarPDF1Click(QObject* /*Sender*/)
{
    // The report is taken from the viewer, so nothing is saved when no report was given.
    platform::report::Report* report = ppViewer1->report();
    if (!report)
        return;
    const QString fileName = platform::ui::dialogs().saveFileName(
        this, QStringLiteral("Salvar em PDF"), platform::report::defaultPdfFileName(*report),
        QStringLiteral("Arquivos PDF (*.pdf)"), QStringLiteral("pdf"));
    // An empty name means the save dialog was cancelled.
    if (fileName.isEmpty())
        return;
    // A count still going on is completed by the writer, which starts it
    // over; the page shown stays.
    const int shown = ppViewer1->absolutePageNo();
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The guard restores the cursor when the scope ends, whether writePdf returns or throws.
        const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        platform::report::writePdf(*report, fileName);
    }
    // Going back only when the page changed avoids a needless page change and its signals.
    if (ppViewer1->absolutePageNo() != shown)
        ppViewer1->gotoPage(shown);
    L_Status->setText(QStringLiteral("Relatório salvo em %1").arg(QDir::toNativeSeparators(fileName)));
}

void TF_Preview::Localizar1Click(QObject* /*Sender*/)
{
    edtLocalizar->setFocus(Qt::ShortcutFocusReason);
    // Selecting the old text lets a new search text replace it as it is typed.
    edtLocalizar->selectAll();
}

void TF_Preview::LocalizarProxima1Click(QObject* /*Sender*/)
{
    findInReport(true);
}

void TF_Preview::LocalizarAnterior1Click(QObject* /*Sender*/)
{
    findInReport(false);
}

void TF_Preview::findInReport(bool forward)
{
    using platform::report::TextMatch;
    const QString text = edtLocalizar->text();
    // With nothing to search for, the find command only brings the user to the find box.
    if (!m_search || text.isEmpty()) {
        Localizar1Click(this);
        return;
    }
    const platform::report::SearchOptions options{chkMaiusculas->isChecked(), chkAcentos->isChecked()};
    // A changed text or option makes the last match meaningless, so the search starts again from
    // the top of the page shown.
    if (text != m_search->pattern() || !(options == m_search->options()))
        m_match = {};
    m_search->setPattern(text, options);
    // From the match found last while it is on the page shown, otherwise
    // from the top of the page shown.
    const int page = ppViewer1->absolutePageNo();
    // E.g. after a match on page 3 the user pages to 5: the search then starts at the top of page
    // 5, not after the match on page 3.
    const TextMatch from = m_match.isValid() && m_match.page == page ? m_match : TextMatch::startOf(page);
    const TextMatch found = forward ? m_search->next(from) : m_search->previous(from);
    // When nothing is found, the match and the viewer's highlight are cleared, so the next press
    // starts again from the top of the page shown.
    if (!found.isValid()) {
        m_match = {};
        ppViewer1->clearHighlight();
        L_Status->setText(QStringLiteral("\"%1\" não encontrado").arg(text));
        return;
    }
    // The match is kept as the starting point of the next press, and the viewer shows its page and
    // highlights its area.
    m_match = found;
    ppViewer1->showArea(found.page, m_search->area(found));
}
