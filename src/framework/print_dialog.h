#pragma once

#include <QObject>
#include <memory>

class QPrinter;
class QWidget;

namespace framework {

// A window's printer dialog component and the printer it configures. It
// opens through the dialog seam, whose dialog offers a page range.
class PrintDialog : public QObject {
    Q_OBJECT
public:
    PrintDialog(QObject* parent, const QString& name);
    ~PrintDialog() override;

    // Made at first use: finding the system's printers is left until needed.
    QPrinter& printer();

    // False when the user cancelled.
    bool Execute(QWidget* parent);

private:
    std::unique_ptr<QPrinter> m_printer;
};

} // namespace framework
