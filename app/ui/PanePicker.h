#pragma once

#include <QComboBox>

class QWheelEvent;

namespace mirovan {
/// A picker inside the scrolling review pane. The wheel turns it only once the user has focused it
/// (clicked or tabbed to it); until then the wheel scrolls the pane over it, so scrolling past a
/// picker never changes how a statement is read or shown.
class PanePicker final : public QComboBox {
public:
    explicit PanePicker(QWidget* parent);

protected:
    void wheelEvent(QWheelEvent* event) override;
};
}  // namespace mirovan
