#pragma once

#include <QComboBox>

namespace framework {

// A drop-down list that shows its focus frame whenever it has the focus,
// however the focus came (the first field of a window just shown, a click),
// as the host family's combo boxes do; the style alone draws it only after
// the keyboard moved the focus.
class ComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit ComboBox(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace framework
