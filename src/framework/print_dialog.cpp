/*
 * Opens the platform's print dialog on one printer, which is created only at the first request and
 * then kept with its settings for later calls.
 */
#include "print_dialog.h"

#include "platform/ui/dialogs.h"

#include <QPrinter>

namespace framework {

PrintDialog::PrintDialog(QObject* parent, const QString& name) : QObject(parent)
{
    setObjectName(name);
}

PrintDialog::~PrintDialog() = default;

QPrinter& PrintDialog::printer()
{
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>();
    return *m_printer;
}

bool PrintDialog::Execute(QWidget* parent)
{
    return platform::ui::dialogs().printDialog(printer(), parent);
}

} // namespace framework
