/*
 * Builds a window filled by one read-only text area and loads a file's text into it. The
 * constructor sets up the area first and ends with reload, which can be called again later to
 * replace the text.
 */
#include "app/ui/AcknowledgementsWindow.h"

#include <utility>

#include <QFontDatabase>
#include <QTextEdit>
#include <QVBoxLayout>

#include "app/model/Acknowledgements.h"
#include "app/model/AppTexts.h"
#include "app/model/QtText.h"

namespace mirovan {
namespace {
constexpr QSize defaultSize{680, 620};
constexpr QSize textMinimumSize{560, 400};
constexpr int textMargin = 20;
}  // namespace

AcknowledgementsWindow::AcknowledgementsWindow(std::filesystem::path file, QWidget* parent)
    : QWidget(parent, Qt::Window), m_file(std::move(file)), m_text(new QTextEdit(this)) {
    setObjectName("acknowledgements");
    setWindowTitle(text(AppTexts::acknowledgementsTitle));
    m_text->setObjectName("acknowledgements.text");
    m_text->setAccessibleName(text(AppTexts::acknowledgementsTitle));
    m_text->setReadOnly(true);
    // setReadOnly resets these flags, so selection by keyboard has to be added after it.
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setLineWrapMode(QTextEdit::WidgetWidth);
    // Breaks inside a word only when the word alone is wider than the line, so long unbroken
    // strings stay visible.
    m_text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_text->setMinimumSize(textMinimumSize);
    m_text->document()->setDocumentMargin(textMargin);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_text);
    resize(defaultSize);
    reload();
}

void AcknowledgementsWindow::reload() {
    // Set as plain text, so markup characters in the file show as they are.
    m_text->setPlainText(QString::fromStdString(loadAcknowledgements(m_file)));
}
}  // namespace mirovan
