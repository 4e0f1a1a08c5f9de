/*
 * Sets up the ordinary-window base: it adds the exit button to the inherited toolbar and a popup
 * menu whose Esc action forwards to that button, and routes the show, key and context-menu events
 * to handlers. Construction ends by running FormCreate, and destruction begins with FormDestroy,
 * so each runs after or before the base's own work.
 */
#include "c_form5.h"

#include "platform/ui/guard.h"
#include "toolbar.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

using platform::ui::connectGuarded;

TF_Single_Form5::TF_Single_Form5(QWidget* parent) : TF_Global_Form5(parent)
{
    setObjectName(QStringLiteral("F_Single_Form5"));
    setFontColor(Qt::black);
    setBorderIcons(true, false);
    setFixedBorder(false);
    setKeyPreview(true);

    B_Sair = Panel_ToolBar->addButton(QStringLiteral("B_Sair"), QStringLiteral("&Sair"),
                                      QStringLiteral("Fechar a tela"));

    PopupMenu3 = new QMenu(this);
    PopupMenu3->setObjectName(QStringLiteral("PopupMenu3"));
    Sair1 = PopupMenu3->addAction(QStringLiteral("&Sair"));
    Sair1->setObjectName(QStringLiteral("Sair1"));
    Sair1->setShortcut(QKeySequence(Qt::Key_Escape));
    // With the window shortcut context, Esc fires anywhere in this window, not only when the menu
    // has focus.
    Sair1->setShortcutContext(Qt::WindowShortcut);
    addAction(Sair1); // the shortcut works while the menu is closed
    // The custom policy makes a right click emit customContextMenuRequested, which is connected
    // below to PopupMenu3Popup instead of showing a default menu.
    setContextMenuPolicy(Qt::CustomContextMenu);

    connectGuarded(this, &Form::shown, this, &TF_Single_Form5::FormShow);
    connectGuarded(this, &Form::keyPress, this, &TF_Single_Form5::FormKeyPress);
    connectGuarded(this, &QWidget::customContextMenuRequested, this, &TF_Single_Form5::PopupMenu3Popup);
    connectGuarded(B_Sair, &QAbstractButton::clicked, this, &TF_Single_Form5::B_SairClick);
    connectGuarded(Sair1, &QAction::triggered, this, &TF_Single_Form5::Sair1Click);

    // FormCreate runs last, after every widget and connection above exists.
    FormCreate(this);
}

TF_Single_Form5::~TF_Single_Form5()
{
    FormDestroy(this);
}

void TF_Single_Form5::FormCreate(QObject* /*Sender*/)
{
    // Events already queued are handled before construction finishes.
    QCoreApplication::processEvents();
}

void TF_Single_Form5::FormShow(QObject* /*Sender*/) {}

void TF_Single_Form5::FormDestroy(QObject* /*Sender*/) {}

void TF_Single_Form5::FormKeyPress(QObject* /*Sender*/, QChar& Key)
{
    framework::applyEnterRule(*this, Key);
}

void TF_Single_Form5::B_SairClick(QObject* /*Sender*/)
{
    close();
}

void TF_Single_Form5::Sair1Click(QObject* /*Sender*/)
{
    // Clicking the button emits its clicked signal, so Esc runs B_SairClick and anything else
    // connected to B_Sair.
    B_Sair->click();
}

void TF_Single_Form5::PopupMenu3Popup(QObject* /*Sender*/, const QPoint& position)
{
    // The requested position is in this widget's coordinates, and popup needs screen coordinates.
    PopupMenu3->popup(mapToGlobal(position));
}
