#pragma once

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace mirovan::testing_model {
/// True when `label` draws each line of its text as a left-to-right paragraph: it draws them exactly as
/// it draws the same lines each opened by a LEFT-TO-RIGHT MARK, which sets a paragraph's direction
/// whatever follows. A line the label turned right to left is drawn differently.
inline bool drawsLeftToRight(QLabel& label) {
    const QString text = label.text();
    const QImage drawn = label.grab().toImage();
    QStringList lines = text.split(u'\n');
    for (QString& line : lines) line.prepend(QChar(0x200e));
    label.setText(lines.join(u'\n'));
    const QImage marked = label.grab().toImage();
    label.setText(text);
    return drawn == marked;
}
}  // namespace mirovan::testing_model
