/*
 * Builds the first-run dialog from top to bottom in its constructor: a header with icon, title and
 * subtitle, then two cards, then the start button, whose click runs the caller's finish function.
 * Showing the dialog starts a short timer that moves the focus from the button to the title. An
 * accessibility factory, installed with the first sheet, recognises that title by its object name
 * and presents it as a heading. The size is fixed last, once the wrapped texts are in the layout.
 */
#include "app/ui/OnboardingSheet.h"

#include <string_view>
#include <utility>

#include <QAccessibleWidget>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "app/model/AppTexts.h"
#include "app/model/QtText.h"
#include "app/ui/Labels.h"
#include "app/ui/Symbol.h"

namespace mirovan {
namespace {
constexpr int margin = 30;
constexpr int spacing = 18;
constexpr int iconSize = 64;
// Both cards give their symbol this same width, so the words beside them start at one left edge
// however wide each symbol is drawn.
constexpr int cardIconWidth = 30;

constexpr const char* titleName = "onboarding.title";

/// A screen reader hears the sheet's title as a heading; every other widget keeps Qt's own interface.
QAccessibleInterface* headingInterface(const QString& className, QObject* object) {
    auto* label = qobject_cast<QLabel*>(object);
    // Qt offers the factory objects of many kinds, so it must pass on whatever is not the title: a
    // null return lets Qt go on to its other factories. Renaming the title label without changing
    // titleName would silently lose the heading.
    if (label == nullptr || className != QLatin1String("QLabel") || label->objectName() != titleName) {
        return nullptr;
    }
    return new QAccessibleWidget(label, QAccessible::Heading);
}

/// Wrapping text in the secondary colour at the body size.
QLabel* secondaryParagraph(std::string_view value, QWidget* parent) {
    auto* label = new QLabel(text(value), parent);
    label->setWordWrap(true);
    Labels::makeSecondary(*label);
    return label;
}

/// One card: its symbol in the accent colour beside its title and wrapping text; one element for a
/// screen reader.
QWidget* card(std::string_view title, const char* symbol, std::string_view body, QWidget* parent) {
    auto* card = new QWidget(parent);
    card->setObjectName("onboarding.card");
    card->setAccessibleName(text(title));
    card->setAccessibleDescription(text(body));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* icon = new QLabel(card);
    // The symbol is sized from the font, not in fixed pixels: its height is the line height of the
    // card's font at 1.55 times its size, so it grows with the user's text size.
    const int symbolSize = QFontMetrics(Labels::scaledFont(card->font(), 1.55, QFont::Normal)).height();
    icon->setPixmap(symbolPixmap(symbol, symbolSize, card->palette().color(QPalette::Highlight)));
    icon->setFixedWidth(cardIconWidth);
    icon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* words = new QVBoxLayout;
    words->setSpacing(2);
    auto* heading = new QLabel(text(title), card);
    heading->setFont(Labels::scaledFont(card->font(), 1.0, QFont::Bold));
    words->addWidget(heading);
    words->addWidget(secondaryParagraph(body, card));
    // The words take the width the symbol leaves: 560 less two margins of 30, the symbol's 30 and
    // the gap of 12 gives 458 pixels to wrap in.
    row->addLayout(words, 1);
    return card;
}
}  // namespace

OnboardingSheet::OnboardingSheet(std::function<void()> finish, QWidget* parent)
    : QDialog(parent), m_finish(std::move(finish)) {
    // A static local is initialised once per process, so a second sheet does not install the
    // factory again. This stands before the title is made, so the factory is in place when the
    // title's interface is first asked for.
    static const bool installed = [] {
        QAccessible::installFactory(headingInterface);
        return true;
    }();
    (void)installed;
    setObjectName("onboarding.sheet");
    setWindowTitle(text(AppTexts::appName));
    setAccessibleName(text(AppTexts::welcomeTitle));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(spacing);

    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    auto* icon = new QLabel(this);
    icon->setObjectName("onboarding.icon");
    icon->setPixmap(QApplication::windowIcon().pixmap(iconSize, iconSize));
    icon->setFixedSize(iconSize, iconSize);
    icon->setScaledContents(true);
    header->addWidget(icon, 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    // Named before its text, so the first query for its interface already finds the heading.
    m_title = new QLabel(this);
    m_title->setObjectName(titleName);
    m_title->setText(text(AppTexts::welcomeTitle));
    m_title->setAccessibleName(text(AppTexts::welcomeTitle));
    m_title->setFont(Labels::scaledFont(font(), 2.0, QFont::Bold));
    // Focusable, so the delayed focus can land on it; Return still reaches the default button.
    m_title->setFocusPolicy(Qt::StrongFocus);
    titles->addWidget(m_title);
    auto* subtitle = secondaryParagraph(AppTexts::welcomeSubtitle, this);
    subtitle->setObjectName("onboarding.subtitle");
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    layout->addLayout(header);

    auto* cards = new QVBoxLayout;
    cards->setSpacing(12);
    cards->addWidget(card(AppTexts::cardWhatTitle, "doc.text.magnifyingglass", AppTexts::cardWhatText, this));
    cards->addWidget(card(AppTexts::cardPrivateTitle, "lock.shield", AppTexts::cardPrivateText, this));
    layout->addLayout(cards);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_start = new QPushButton(text(AppTexts::getStarted), this);
    m_start->setObjectName("onboarding.start");
    m_start->setDefault(true);
    m_start->setMinimumHeight(32);
    m_start->setFont(Labels::scaledFont(font(), 1.1, QFont::Normal));
    // The prominent style: the accent colour behind the title.
    QPalette prominent = m_start->palette();
    prominent.setColor(QPalette::Button, prominent.color(QPalette::Highlight));
    prominent.setColor(QPalette::ButtonText, prominent.color(QPalette::HighlightedText));
    m_start->setPalette(prominent);
    // Measured after the font is set, since the size hint depends on it; the title then has 24
    // pixels to spare in any language.
    m_start->setMinimumWidth(m_start->sizeHint().width() + 24);
    buttons->addWidget(m_start);
    layout->addLayout(buttons);
    connect(m_start, &QPushButton::clicked, this, [this] {
        // An empty function is allowed and makes the click do nothing, where calling it would
        // throw. The click does not close the sheet here; that is left to the finish function.
        if (m_finish) m_finish();
    });
    m_start->setFocus();

    // The width is fixed; the height follows the wrapped texts.
    setFixedWidth(sheetWidth);
    // This has to come after every text, font and spacing is set, because the height is computed
    // once and not adjusted later.
    setFixedHeight(layout->totalHeightForWidth(sheetWidth));
}

void OnboardingSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, as when a minimised window is restored;
    // the focus then stays where the user left it.
    if (event->spontaneous()) return;
    // The title is the timer's context object, so if the sheet is destroyed within the delay the
    // call is dropped and never touches a deleted label.
    QTimer::singleShot(
        headingFocusDelay, m_title, [title = m_title] { title->setFocus(Qt::OtherFocusReason); });
}
}  // namespace mirovan
