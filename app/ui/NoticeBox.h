#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class QScrollArea;

namespace mirovan {
/// The notice alert: the model's notice, shown verbatim under the title "Mirovan", with one "OK"
/// button. A notice of many lines (a later launch handing in hundreds of duplicates) scrolls inside
/// the box, and the box is placed over its window again whenever it grows, so it never leaves the
/// screen.
class NoticeBox final : public QDialog {
    Q_OBJECT
public:
    explicit NoticeBox(QWidget* parent);

    [[nodiscard]] QString text() const;
    /// Shows `text` in place of the last one, sized and placed anew.
    void setText(const QString& text);
    [[nodiscard]] QPushButton* okButton() const { return m_ok; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fit();

    QLabel* m_text;
    QScrollArea* m_area;
    QPushButton* m_ok;
};
}  // namespace mirovan
