/*
 * Draws the start page, with its heading, open button and three steps, and the overlay that
 * invites a drop. EmptyState lays its content out once in the constructor and afterwards changes
 * only its frame, through setTargeted and a repaint. DropOverlay has no child widgets and paints
 * everything itself. Both draw their border with paintDashedFrame and take their colours from the
 * palette at paint time, so no colour is stored.
 */
#include "app/ui/EmptyState.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/model/AppModel.h"
#include "app/model/AppTexts.h"
#include "app/model/QtText.h"
#include "app/ui/Labels.h"
#include "app/ui/Symbol.h"

namespace mirovan {
namespace {
constexpr int stackSpacing = 20;
constexpr int headingSpacing = 6;
constexpr int stackPadding = 30;
constexpr int stepsSpacing = 28;
constexpr int stepsMaximumWidth = 640;
constexpr int stepsExtraTop = 6;
constexpr int stepTextSpacing = 4;
constexpr int iconSize = 44;

/// The palette's secondary text colour.
QColor secondary(const QWidget& widget) { return Labels::secondaryColor(widget.palette()); }

// Plain text format keeps markup characters in a text from being interpreted. Wrapping lets the
// label narrow with the window.
QLabel* label(std::string_view value, const QFont& font, QWidget* parent) {
    auto* result = new QLabel(text(value), parent);
    result->setFont(font);
    result->setWordWrap(true);
    result->setTextFormat(Qt::PlainText);
    return result;
}

/// The tray symbol above the heading, in the secondary colour.
class TrayIcon : public QWidget {
public:
    explicit TrayIcon(QWidget* parent) : QWidget(parent) { setFixedSize(iconSize, iconSize); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintSymbol(painter, rect(), "tray.and.arrow.down", secondary(*this));
    }
};

/// A dashed rounded frame drawn inside `outer`: inset by half the pen so the line stays within it.
void paintDashedFrame(QPainter& painter, const QRectF& outer, double width, double dash, double radius,
                      const QColor& color) {
    QPen pen(color, width);
    // Dash lengths count in pen widths.
    pen.setDashPattern({dash / width, dash / width});
    // The default square cap would lengthen each dash by half a pen width at both ends and eat
    // into the gaps.
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A stroke is centred on its path, so half its width falls outside. With width 2 and radius 12
    // the path is inset by 1 and has radius 11, which puts the line's outer edge exactly on
    // `outer` with radius 12.
    const double half = width / 2;
    painter.drawRoundedRect(outer.adjusted(half, half, -half, -half), radius - half, radius - half);
}

QWidget* step(std::string_view title, std::string_view description, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(stepTextSpacing);
    layout->addWidget(label(title, Labels::scaledFont(parent->font(), 1.0, QFont::DemiBold), box));
    auto* words = label(description, Labels::scaledFont(parent->font(), 0.95, QFont::Normal), box);
    Labels::makeSecondary(*words);
    // AlignLeading follows the layout direction, so the words start at the right in right-to-left
    // languages.
    words->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    layout->addWidget(words);
    // Takes up the spare height, so the titles of all three steps stay level when one description
    // wraps to more lines.
    layout->addStretch();
    // The three steps share the row's width equally, whatever their texts ask for.
    box->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return box;
}
}  // namespace

EmptyState::EmptyState(AppModel& model, QWidget* parent) : QWidget(parent) {
    setObjectName("drop.zone");
    setAccessibleName(text(AppTexts::dropHeading));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(stackPadding, stackPadding, stackPadding, stackPadding);
    outer->addStretch();

    auto* stack = new QVBoxLayout;
    stack->setSpacing(stackSpacing);
    stack->addWidget(new TrayIcon(this), 0, Qt::AlignHCenter);

    auto* heading = new QVBoxLayout;
    heading->setSpacing(headingSpacing);
    auto* title = label(AppTexts::dropHeading, Labels::scaledFont(font(), 1.4, QFont::DemiBold), this);
    title->setAlignment(Qt::AlignCenter);
    heading->addWidget(title);
    auto* kinds = label(AppTexts::dropKinds, font(), this);
    kinds->setAlignment(Qt::AlignCenter);
    Labels::makeSecondary(*kinds);
    heading->addWidget(kinds);
    stack->addLayout(heading);

    auto* open = new QPushButton(text(AppTexts::chooseFilesOrFolder), this);
    open->setObjectName("drop.open.center");
    open->setDefault(true);
    open->setFont(Labels::scaledFont(font(), 1.1, QFont::Normal));
    open->setMinimumHeight(32);
    // The model is the receiver, so Qt drops the connection when either the button or the model is
    // destroyed.
    connect(open, &QPushButton::clicked, &model, &AppModel::showOpenPanel);
    stack->addWidget(open, 0, Qt::AlignHCenter);

    auto* steps = new QWidget(this);
    steps->setObjectName("drop.steps");
    steps->setMaximumWidth(stepsMaximumWidth);
    auto* row = new QHBoxLayout(steps);
    row->setContentsMargins(0, stepsExtraTop, 0, 0);
    row->setSpacing(stepsSpacing);
    row->addWidget(step(AppTexts::stepAddTitle, AppTexts::stepAdd, steps), 1);
    row->addWidget(step(AppTexts::stepCheckTitle, AppTexts::stepCheck, steps), 1);
    row->addWidget(step(AppTexts::stepExportTitle, AppTexts::stepExport, steps), 1);
    // The steps row takes the column's width up to its maximum, centred by the stretches around it.
    auto* centred = new QHBoxLayout;
    centred->addStretch(1);
    // The large factor gives the steps nearly all the width until their maximum stops them; the
    // rest is then split between the two sides. With 840 pixels to share, the steps get 640 and
    // each side about 100.
    centred->addWidget(steps, 1000);
    centred->addStretch(1);
    stack->addLayout(centred);

    outer->addLayout(stack);
    outer->addStretch();
    // The step boxes ignore their own width hints, so the row has to ask for the width itself.
    steps->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void EmptyState::setTargeted(bool targeted) {
    // Repeated calls with the same value cost no repaint. update() only schedules one, so several
    // changes in one pass of the event loop are drawn together.
    if (m_targeted == targeted) return;
    m_targeted = targeted;
    update();
}

void EmptyState::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // While targeted, the frame has the full highlight colour; otherwise it has the secondary
    // colour at 40% opacity.
    QColor color = palette().color(QPalette::Highlight);
    if (!m_targeted) {
        color = secondary(*this);
        color.setAlphaF(0.4);
    }
    const QRectF frame = QRectF(rect()).adjusted(borderInset, borderInset, -borderInset, -borderInset);
    paintDashedFrame(painter, frame, borderWidth, 8, borderRadius, color);
}

DropOverlay::DropOverlay(QWidget* parent) : QWidget(parent) {
    setObjectName("drop.overlay");
    // Mouse events pass to the widget below and the overlay takes no focus, so it can lie over
    // other content without taking clicks or the keyboard from it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void DropOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = palette().color(QPalette::Highlight);
    const QRectF frame = QRectF(rect()).adjusted(padding, padding, -padding, -padding);
    // A copy is made faint for the fill, so that `accent` stays opaque for the frame, symbol and
    // words drawn over it.
    QColor tint = accent;
    tint.setAlphaF(0.08);
    painter.fillRect(frame, tint);
    paintDashedFrame(painter, frame, borderWidth, 10, borderRadius, accent);

    const QFont bold = Labels::scaledFont(font(), 1.4, QFont::Bold);
    // The metrics must come from the font the painter gets below, or the group would be measured
    // wrongly and sit off centre.
    const QFontMetricsF metrics(bold);
    const QString words = text(AppTexts::dropToAdd);
    const double symbol = metrics.height();
    const double gap = 6;
    // Symbol, gap and words are centred as one group. With a symbol of 20 and words 94 wide, the
    // width is 20 + 6 + 94 = 120, so drawing starts 60 left of the centre and 10 above it.
    const double width = symbol + gap + metrics.horizontalAdvance(words);
    const QPointF start = frame.center() - QPointF(width / 2, symbol / 2);
    paintSymbol(painter, QRectF(start, QSizeF(symbol, symbol)), "tray.and.arrow.down", accent);
    painter.setFont(bold);
    painter.setPen(accent);
    // The rectangle is as wide as the whole group, more than the words need. Left alignment keeps
    // them next to the symbol, and the spare room keeps rounding from cutting off the last letter.
    painter.drawText(QRectF(start + QPointF(symbol + gap, 0), QSizeF(width, symbol)),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     words);
}
}  // namespace mirovan
