/*
 * Builds the host window, which shows the hand-off summary as selectable text. Its menu has two
 * actions that open the plug-in's report modally or modeless, and one that closes the window.
 * Errors thrown by the report appear in a dialog instead of escaping the slot.
 */
#include "main_window.h"

#include "plugin.h"

#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <exception>

MainWindow::MainWindow(Plugin& plugin, const QString& handOffSummary) : m_plugin(plugin)
{
    setWindowTitle(QStringLiteral("Tarco - Sistemas Corporativos (host de referência)"));
    auto* summary = new QLabel(handOffSummary, this);
    summary->setMargin(16);
    summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setCentralWidget(summary);

    QMenu* reports = menuBar()->addMenu(QStringLiteral("&Relatórios"));
    // Both actions hold their own copy of this lambda, which captures the window that owns them.
    auto open = [this](bool modal) {
        try {
            m_plugin.openReport(modal);
        } catch (const std::exception& e) {
            QMessageBox::critical(this, QStringLiteral("VEN111"), QString::fromUtf8(e.what()));
        }
    };
    reports->addAction(QStringLiteral("VEN111 - Comissões Faturamento x Liquidação (modal)"), this,
                       [open] { open(true); });
    reports->addAction(QStringLiteral("VEN111 - Comissões Faturamento x Liquidação (não modal)"), this,
                       [open] { open(false); });
    reports->addSeparator();
    reports->addAction(QStringLiteral("Sai&r"), this, &QWidget::close);
    resize(640, 240);
}
