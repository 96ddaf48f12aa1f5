#pragma once

#include <filesystem>

#include <QWidget>

class QTextEdit;

namespace mirovan {
/// The acknowledgements of the libraries the program contains, read from the shipped file each
/// time the content is built.
class AcknowledgementsWindow : public QWidget {
    Q_OBJECT
public:
    explicit AcknowledgementsWindow(std::filesystem::path file, QWidget* parent = nullptr);

    /// Reads the file again and shows it.
    void reload();
    [[nodiscard]] QTextEdit* textArea() const { return m_text; }

private:
    std::filesystem::path m_file;
    QTextEdit* m_text;
};
}  // namespace mirovan
