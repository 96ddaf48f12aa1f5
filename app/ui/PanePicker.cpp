#include "app/ui/PanePicker.h"

#include <QWheelEvent>

namespace mirovan {
PanePicker::PanePicker(QWidget* parent) : QComboBox(parent) {
    // A combo box takes the focus from the wheel itself, which would let the first turn change it.
    setFocusPolicy(Qt::StrongFocus);
}

void PanePicker::wheelEvent(QWheelEvent* event) {
    if (!hasFocus()) {
        event->ignore();  // the pane around the picker scrolls
        return;
    }
    QComboBox::wheelEvent(event);
}
}  // namespace mirovan
