/*
 * Implements the library's shared error dialog: a frameless, fixed-size window built from painted
 * pixmaps, a read-only memo, an OK speed button and a context menu. Translate sends each exception
 * message down one of two paths. Text containing CTB_ONLINE runs the accounting blocks and may
 * show the inconsistency listing. Any other text is rewritten by a database function, shown
 * modally, and kept as the technical text. The memo's event filter, the Esc override and the
 * menu's close action decide how the window closes, and database failures on either path propagate
 * out of Translate.
 */
#include "u_erro.h"

#include "platform/db/query.h"
#include "platform/ui/application.h"
#include "u_processar_contabilizacao_inconsistencia.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/guard.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScreen>
#include <QToolButton>

TF_Erro* F_Erro = nullptr;

namespace {

// The window's background: white, a pale band behind the icon and a thin
// navy frame, since the window has no title bar of its own.
QPixmap backgroundPicture(const QSize& size)
{
    // The pixmap is made at the window's fixed size, 479 by 208, because Image1 covers the whole
    // client area.
    QPixmap picture(size);
    picture.fill(Qt::white);
    QPainter p(&picture);
    QLinearGradient band(0, 0, 0, size.height());
    band.setColorAt(0, QColor(0xE8, 0xEE, 0xF7));
    band.setColorAt(1, Qt::white);
    // The gradient runs over the full 208-pixel height, but only the top 66 pixels are filled. The
    // band therefore ends about a third of the way to white instead of fading out completely.
    p.fillRect(QRect(0, 0, size.width(), 66), band);
    p.setPen(QPen(QColor(0x00, 0x00, 0x80), 1));
    // Shrinking the rectangle by one pixel keeps the right and bottom edges of the 1-pixel frame
    // inside the pixmap, at column 478 and row 207.
    p.drawRect(QRect(QPoint(0, 0), size - QSize(1, 1)));
    return picture;
}

// The icon: an amber warning triangle with an exclamation mark.
QPixmap iconPicture(const QSize& size)
{
    QPixmap picture(size);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    // The 3- and 4-pixel insets keep the 2-pixel pen inside the 53 by 57 picture, leaving a 47 by
    // 49 box from y 4 to 53.
    const QRectF box = QRectF(QPointF(0, 0), size).adjusted(3, 4, -3, -4);
    QPainterPath triangle;
    triangle.moveTo(box.center().x(), box.top());
    triangle.lineTo(box.right(), box.bottom());
    triangle.lineTo(box.left(), box.bottom());
    triangle.closeSubpath();
    p.setPen(QPen(QColor(0x8A, 0x5A, 0x00), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(0xFF, 0xC1, 0x07));
    p.drawPath(triangle);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x30, 0x20, 0x00));
    const double cx = box.center().x();
    // With the 49-pixel box, the bar runs from about y 20.2 to 37.8. The dot, radius 3, is centred
    // near y 46.1, leaving a gap of about 5 pixels.
    p.drawRoundedRect(QRectF(cx - 2.5, box.top() + box.height() * 0.33, 5, box.height() * 0.36), 2, 2);
    p.drawEllipse(QPointF(cx, box.bottom() - box.height() * 0.14), 3, 3);
    return picture;
}

QString normalizedLines(QString text)
{
    // CR LF must be replaced before lone CR; otherwise each CR LF would turn into two newlines.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

} // namespace

TF_Erro::TF_Erro(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("F_Erro"));
    setWindowTitle(QStringLiteral("Mensagem"));
    setFixedSize(479, 208);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    setFont(font);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, 479, 208);
    Image1->setPixmap(backgroundPicture(size()));

    Image2 = new QLabel(this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(164, 14, 53, 57);
    Image2->setPixmap(iconPicture(QSize(53, 57)));

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(159, 71, 305, 90);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setReadOnly(true);
    // A custom policy suppresses the text edit's built-in menu, so the connection below can show
    // PopupMenu1 instead.
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
    QPalette navy = Memo1->palette();
    navy.setColor(QPalette::Text, QColor(0x00, 0x00, 0x80));
    navy.setColor(QPalette::Base, Qt::white);
    Memo1->setPalette(navy);
    // The dialog filters the memo's keys, so Enter is caught before the read-only edit handles it.
    Memo1->installEventFilter(this);

    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("&OK"));
    SpeedButton1->setGeometry(270, 169, 100, 25);
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setCursor(Qt::PointingHandCursor);
    // A speed button never takes the focus: Tab keeps it in the memo, where
    // Enter closes the window.
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    QFont bold = font;
    bold.setBold(true);
    SpeedButton1->setFont(bold);
    QPalette buttonText = SpeedButton1->palette();
    buttonText.setColor(QPalette::ButtonText, QColor(0x00, 0x00, 0x80));
    SpeedButton1->setPalette(buttonText);
    platform::ui::connectGuarded(SpeedButton1, &QToolButton::clicked, this, &TF_Erro::SpeedButton1Click);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    QAction* copy = PopupMenu1->addAction(QStringLiteral("Copiar informações técnicas"));
    copy->setObjectName(QStringLiteral("Copiarinformaestcnicas1"));
    platform::ui::connectGuarded(copy, &QAction::triggered, this, &TF_Erro::Copiarinformaestcnicas1Click);
    QAction* close = PopupMenu1->addAction(QStringLiteral("Fechar"));
    close->setObjectName(QStringLiteral("Fechar1"));
    close->setShortcut(QKeySequence(Qt::Key_Return));
    platform::ui::connectGuarded(close, &QAction::triggered, this, &TF_Erro::SpeedButton1Click);
    connect(Memo1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(Memo1->mapToGlobal(at)); });

}

TF_Erro::~TF_Erro() = default;

bool TF_Erro::eventFilter(QObject* watched, QEvent* event)
{
    // Enter in the memo closes the window (the shortcut of "Fechar").
    if (watched == Memo1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Both the main Return key and the keypad Enter close the window. Returning true consumes
        // the key, so the memo never receives it.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            platform::ui::runGuarded(Memo1, [this] { SpeedButton1Click(Memo1); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TF_Erro::keyPressEvent(QKeyEvent* event)
{
    // Only OK and Enter in the memo close the window: Esc does not reject.
    if (event->key() == Qt::Key_Escape) {
        // Accepting the event without calling the base keeps QDialog from treating Esc as a
        // reject.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TF_Erro::SpeedButton1Click(QObject* /*Sender*/)
{
    // Ends the exec() started in showOrdinaryError with Accepted. The OK button, the Fechar action
    // and Enter in the memo all arrive here.
    done(QDialog::Accepted);
}

QString TF_Erro::memoText() const
{
    // The memo holds LF-only lines, because normalizedLines folded CR and CR LF into LF.
    // Converting back gives CR LF line ends for the clipboard text.
    return Memo1->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

void TF_Erro::Copiarinformaestcnicas1Click(QObject* /*Sender*/)
{
    const QString crlf = QStringLiteral("\r\n");
    // The clipboard gets two headed sections: the memo as shown, a blank line, then the raw
    // message kept by showOrdinaryError, each ending in CR LF.
    platform::ui::dialogs().setClipboardText(QStringLiteral("****** Mensagem Exibida ******") + crlf + memoText()
                                             + crlf + crlf + QStringLiteral("****** Mensagem Técnica ******")
                                             + crlf + sMensagemTecnica + crlf);
}

void TF_Erro::Translate(QObject* /*Sender*/, const std::exception& E)
{
    const QString message = QString::fromUtf8(E.what());
    // The test is case-sensitive: "ctb_online" in lower case takes the ordinary path.
    if (message.contains(QStringLiteral("CTB_ONLINE"), Qt::CaseSensitive))
        processAccountingInconsistency();
    else
        showOrdinaryError(message);
}

void TF_Erro::showOrdinaryError(const QString& message)
{
    // The raw text is stored before the query runs, so it is already replaced even when the query
    // then throws.
    sMensagemTecnica = message;
    {
        // The query lives only in this block, so it is destroyed before exec() instead of being
        // held through the modal loop.
        platform::db::Query query(QStringLiteral("Data_Base"));
        query.setSqlText(QStringLiteral("select tarco.pkg_erro.mensagem_erro(:1) mensagem from dual"));
        query.paramByName(QStringLiteral("1")).setAsString(message);
        query.open(); // a failure leaves the handler; the window is not shown
        Memo1->setPlainText(normalizedLines(query.fieldByName(QStringLiteral("mensagem")).asString()));
    }
    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    Memo1->setFocus();
    // exec() blocks until SpeedButton1Click calls done(), so Translate returns only after the user
    // closes the window.
    exec();
}

namespace {

void runBlock(const QString& block)
{
    platform::db::Query query(QStringLiteral("Data_Base"));
    query.setSqlText(block);
    // execSql runs the anonymous PL/SQL blocks, which return no rows.
    query.execSql();
}

} // namespace

void TF_Erro::processAccountingInconsistency()
{
    // A failure here leaves the handler at once: no window, no clearing.
    runBlock(QStringLiteral("BEGIN") + QStringLiteral("  TARCO_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;")
             + QStringLiteral("END;"));

    auto* app = platform::ui::Application::instance();
    std::unique_ptr<TF_ProcessarContabilizacaoInconsistencia> listing;
    // Whatever happens while listing, the window goes and the clearing block
    // runs; an error of the clearing block is the one that leaves then.
    const auto releaseAndClear = [&listing] {
        if (listing) {
            if (F_ProcessarContabilizacaoInconsistencia == listing.get())
                F_ProcessarContabilizacaoInconsistencia = nullptr;
            // release() gives up ownership before deleteLater, so the unique_ptr does not delete
            // the window at once; Qt deletes it later from the event loop.
            listing.release()->deleteLater();
        }
        // The clearing block runs on both the normal and the exception path, after the listing
        // window has been scheduled for deletion.
        runBlock(QStringLiteral("BEGIN")
                 + QStringLiteral("  TARCO_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;")
                 + QStringLiteral("  DELETE TARCO_FIS.INCONSISTENCIA_CONTABILIZACAO;") + QStringLiteral("END;"));
    };
    try {
        // Without an application instance, the listing is created with no parent.
        listing = std::make_unique<TF_ProcessarContabilizacaoInconsistencia>(app ? app->ensureOwnerWindow()
                                                                                : nullptr);
        F_ProcessarContabilizacaoInconsistencia = listing.get();
        listing->reopen();
        // An empty listing is never shown, but the clearing block still runs afterwards.
        if (listing->rowCount() > 0)
            listing->exec();
    } catch (...) {
        releaseAndClear();
        // The rethrow passes on the listing's error only when releaseAndClear itself did not
        // throw.
        throw;
    }
    releaseAndClear();
}
