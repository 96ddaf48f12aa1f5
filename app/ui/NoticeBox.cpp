#include "app/ui/NoticeBox.h"

#include <algorithm>

#include <QAccessible>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/model/AppTexts.h"
#include "app/model/QtText.h"
#include "app/ui/Labels.h"
#include "app/ui/Sheets.h"

namespace mirovan {
namespace {
/// As wide as a message box lets its text grow before it wraps, and no narrower than a short title needs.
constexpr int widestText = 500;
constexpr int narrowestText = 260;
/// The text never takes more than this share of the screen's height; the rest scrolls.
constexpr double tallestShare = 0.6;
}  // namespace

NoticeBox::NoticeBox(QWidget* parent)
    : QDialog(parent),
      m_text(Labels::textLabel(QString(), nullptr)),
      m_area(new QScrollArea(this)),
      m_ok(nullptr) {
    setObjectName("notice");
    setWindowTitle(mirovan::text(AppTexts::appName));
    m_text->setObjectName("notice.text");
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Drawn as plain text in the window's direction: a label that lets its text be selected lays each
    // line out as a document paragraph, whose direction Qt takes from the first letter even inside an
    // isolated name, so a Hebrew file name turned the English sentence around.
    m_text->setTextInteractionFlags(Qt::NoTextInteraction);
    m_area->setFrameShape(QFrame::NoFrame);
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_area->setWidgetResizable(true);
    m_area->setWidget(m_text);
    auto* buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(mirovan::text(AppTexts::ok), QDialogButtonBox::AcceptRole);
    m_ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 14);
    layout->setSpacing(14);
    layout->addWidget(m_area);
    layout->addWidget(buttons);
}

QString NoticeBox::text() const { return m_text->text(); }

void NoticeBox::setText(const QString& text) {
    m_text->setText(text);
    setAccessibleDescription(text);
    fit();
}

void NoticeBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    fit();
    // Screen readers announce an alert as the message boxes do.
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void NoticeBox::keyPressEvent(QKeyEvent* event) {
    // The text can't be selected, so the copy key takes all of it, as it does in a message box; as
    // it reads, so a name pasted elsewhere matches the name.
    if (event->matches(QKeySequence::Copy)) {
        QGuiApplication::clipboard()->setText(
            mirovan::text(AppTexts::withoutIsolates(m_text->text().toStdString())));
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void NoticeBox::fit() {
    const QScreen* shownOn = parentWidget() != nullptr ? parentWidget()->screen() : screen();
    const int tallest = static_cast<int>(shownOn->availableGeometry().height() * tallestShare);
    int longestLine = 0;
    for (const QString& line : m_text->text().split(u'\n'))
        longestLine = std::max(longestLine, m_text->fontMetrics().horizontalAdvance(line));
    const int width = std::clamp(longestLine + 2 * m_text->margin() + 2, narrowestText, widestText);
    const int height = m_text->heightForWidth(width);
    // A text taller than the room scrolls, beside a scroll bar of its own.
    const int bar = height > tallest ? m_area->verticalScrollBar()->sizeHint().width() : 0;
    m_area->setFixedSize(width + bar, std::min(height, tallest));
    adjustSize();
    if (isVisible()) placeOverParent(*this);
}
}  // namespace mirovan
