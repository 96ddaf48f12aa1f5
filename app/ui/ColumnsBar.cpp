#include "app/ui/ColumnsBar.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <utility>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "app/model/AppModel.h"
#include "app/model/AppTexts.h"
#include "app/model/QtText.h"
#include "app/model/ReviewBlocks.h"
#include "app/ui/FlowLayout.h"
#include "app/ui/Labels.h"
#include "app/ui/PanePicker.h"
#include "app/ui/ReviewWidgets.h"
#include "app/ui/Symbol.h"

namespace mirovan {

namespace {

/// A fade over one end of the cards row, shown while more cards lie beyond that end. Its arrow is the
/// row's own scroll control: a click brings the hidden cards on that side into view.
class EdgeFade final : public QWidget {
public:
    static constexpr int width = 28;

    EdgeFade(bool left, std::function<void()> clicked, QWidget* parent)
        : QWidget(parent), m_left(left), m_clicked(std::move(clicked)) {
        setObjectName(left ? QStringLiteral("detail.columns.moreLeft")
                           : QStringLiteral("detail.columns.moreRight"));
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QLinearGradient gradient(rect().topLeft(), rect().topRight());
        QColor edge = palette().color(QPalette::Window);
        QColor clear = edge;
        clear.setAlpha(0);
        // Solid under the arrow, clearing towards the cards.
        gradient.setColorAt(0, m_left ? edge : clear);
        gradient.setColorAt(m_left ? 0.6 : 0.4, edge);
        gradient.setColorAt(1, m_left ? clear : edge);
        painter.fillRect(rect(), gradient);
        constexpr int arrow = 14;
        const QRectF box(m_left ? 2 : width - 2 - arrow, (height() - arrow) / 2.0, arrow, arrow);
        paintSymbol(
            painter, box, m_left ? "chevron.left" : "chevron.right", palette().color(QPalette::WindowText));
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) m_clicked();
        event->accept();
    }

private:
    bool m_left;
    std::function<void()> m_clicked;
};

/// The row of column cards: when they do not fit it keeps its one row and fades the ends that hide
/// cards. It scrolls by a sideways wheel (a tilting wheel, a touchpad, the wheel with Shift) and by the
/// arrows on its fades; an upright wheel is the pane's, also while the pointer rests on the cards.
class CardsScroller final : public QScrollArea {
public:
    explicit CardsScroller(QWidget* parent)
        : QScrollArea(parent),
          m_left(new EdgeFade(
              true, [this] { scrollPage(-1); }, this)),
          m_right(new EdgeFade(
              false, [this] { scrollPage(1); }, this)) {
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &CardsScroller::placeFades);
        connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, &CardsScroller::placeFades);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
        placeFades();
    }

    void wheelEvent(QWheelEvent* event) override {
        QScrollBar* bar = horizontalScrollBar();
        const std::optional<int> step = sidewaysStep(*event, *bar);
        if (bar->maximum() == 0 || !step) {
            event->ignore();  // the pane around the cards scrolls
            return;
        }
        bar->setValue(bar->value() - *step);
        event->accept();
    }

private:
    /// How far a sideways wheel turn moves the cards, in pixels; none for an upright turn.
    static std::optional<int> sidewaysStep(const QWheelEvent& event, const QScrollBar& bar) {
        const QPoint pixels = event.pixelDelta();
        const QPoint angle = event.angleDelta();
        const bool shifted = event.modifiers().testFlag(Qt::ShiftModifier);
        const bool sideways = std::abs(angle.x()) > std::abs(angle.y()) ||
                              (angle.isNull() && std::abs(pixels.x()) > std::abs(pixels.y()));
        if (!sideways && !shifted) return std::nullopt;
        // With Shift an upright turn is read as a sideways one.
        const auto along = [sideways](QPoint delta) { return sideways ? delta.x() : delta.y(); };
        if (!pixels.isNull()) return along(pixels);
        return along(angle) * bar.singleStep() * QApplication::wheelScrollLines() / 120;
    }

    void scrollPage(int direction) {
        QScrollBar* bar = horizontalScrollBar();
        const int page = std::max(bar->singleStep(), viewport()->width() - 2 * EdgeFade::width);
        bar->setValue(bar->value() + direction * page);
    }

    void placeFades() {
        const QRect area = viewport()->geometry();
        const QScrollBar* bar = horizontalScrollBar();
        m_left->setGeometry(area.left(), area.top(), EdgeFade::width, area.height());
        m_right->setGeometry(area.right() + 1 - EdgeFade::width, area.top(), EdgeFade::width, area.height());
        m_left->setVisible(bar->value() > bar->minimum());
        m_right->setVisible(bar->value() < bar->maximum());
        m_left->raise();
        m_right->raise();
    }

    EdgeFade* m_left;
    EdgeFade* m_right;
};
constexpr int sampleWidth = 120;

/// A role picker as wide as its text plus the menu arrow: the toolkit sizes an instant-popup button
/// to its text alone and then draws the arrow over the text's end.
class RoleButton : public QToolButton {
public:
    using QToolButton::QToolButton;

    [[nodiscard]] QSize sizeHint() const override {
        QStyleOptionToolButton option;
        initStyleOption(&option);
        const QSize base = QToolButton::sizeHint();
        return {base.width() + style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, this),
                base.height()};
    }
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }
};

QWidget* columnCard(AppModel& model, const QUuid& id, const ConversionResult& result, std::size_t index,
                    QWidget* parent) {
    const std::string& header = result.table.columns[index].header;
    const ColumnRole role = result.mapping.roles[index];
    auto* card = new QFrame(parent);
    card->setFrameShape(QFrame::StyledPanel);
    auto* stack = new QVBoxLayout(card);
    stack->setContentsMargins(8, 8, 8, 8);
    stack->setSpacing(2);
    stack->addWidget(Labels::secondaryLabel(text(columnTitle(header, index)), card));

    // A menu, not a combo box: choosing the role already shown must still reach the model.
    auto* button = new RoleButton(card);
    button->setText(text(roleLabel(role)));
    button->setPopupMode(QToolButton::InstantPopup);
    button->setObjectName(text(columnIdentifier(index)));
    button->setAccessibleName(text(columnAccessibleLabel(header, index, role)));
    button->setAccessibleDescription(text(AppTexts::columnHint));
    button->setToolTip(text(AppTexts::columnHint));
    auto* menu = new QMenu(button);
    for (const auto choice : allColumnRoles) {
        menu->addAction(text(roleLabel(choice)), button, [&model, id, index, choice] {
            model.setColumnRole(id, static_cast<std::int64_t>(index), choice);
        });
    }
    button->setMenu(menu);
    stack->addWidget(button);

    if (const auto sample = sampleValue(result, index)) {
        auto* label = Labels::secondaryLabel(QString(), card);
        label->setText(label->fontMetrics().elidedText(text(*sample), Qt::ElideRight, sampleWidth));
        label->setMaximumWidth(sampleWidth);
        Labels::setPlainToolTip(*label, text(*sample));
        stack->addWidget(label);
    }
    return card;
}

/// A picker with its label before it, added to `options` as one item so the two stay together
/// when the row wraps.
QComboBox* addLabelledPicker(FlowLayout& options, const QString& label, QWidget* parent) {
    auto* pair = new QWidget(parent);
    auto* row = new QHBoxLayout(pair);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new QLabel(label, pair));
    auto* picker = new PanePicker(pair);
    row->addWidget(picker);
    options.addWidget(pair);
    return picker;
}
}  // namespace

ColumnsBar::ColumnsBar(AppModel& model, QUuid id, const ConversionResult& result, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("detail.columns"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    stack->addWidget(ReviewWidgets::headingLabel(text(AppTexts::columnsHeading), this));
    auto* explanation = Labels::secondaryLabel(text(columnsExplanation(result.mapping)), this);
    explanation->setWordWrap(true);
    stack->addWidget(explanation);

    if (showsColumnCards(result)) {
        auto* scroller = new CardsScroller(this);
        scroller->setObjectName(QStringLiteral("detail.columns.cards"));
        auto* cards = new QWidget(scroller);
        auto* row = new QHBoxLayout(cards);
        row->setContentsMargins(0, 2, 0, 2);
        row->setSpacing(8);
        for (std::size_t index = 0; index < result.table.columns.size(); ++index) {
            row->addWidget(columnCard(model, id, result, index, cards));
        }
        row->addStretch(1);
        scroller->setWidget(cards);
        scroller->setFixedHeight(cards->sizeHint().height());
        stack->addWidget(scroller);
    }

    // The options wrap onto another line in a narrow window instead of widening the pane.
    auto* options = new FlowLayout(20, 8);
    auto* dateOrder = addLabelledPicker(*options, text(AppTexts::dateOrderLabel), this);
    dateOrder->setObjectName(QStringLiteral("detail.dateOrder"));
    dateOrder->setAccessibleName(text(AppTexts::dateOrderLabel));
    auto* decimal = addLabelledPicker(*options, text(AppTexts::decimalSeparatorLabel), this);
    decimal->setObjectName(QStringLiteral("detail.decimal"));
    decimal->setAccessibleName(text(AppTexts::decimalSeparatorLabel));
    auto* flip = new QCheckBox(text(AppTexts::flipSigns), this);
    flip->setObjectName(QStringLiteral("detail.cardStatement"));
    flip->setToolTip(text(AppTexts::flipSignsHelp));
    {
        // Filling the controls is no choice of the user's: nothing may reach the model.
        const QSignalBlocker blockOrder(dateOrder);
        const QSignalBlocker blockDecimal(decimal);
        const QSignalBlocker blockFlip(flip);
        for (const auto order : allDateOrders) {
            dateOrder->addItem(text(dateOrderLabel(order)), static_cast<int>(order));
            if (order == result.mapping.dateOrder) dateOrder->setCurrentIndex(dateOrder->count() - 1);
        }
        decimal->addItem(text(AppTexts::separatorPoint), QStringLiteral("."));
        decimal->addItem(text(AppTexts::separatorComma), QStringLiteral(","));
        decimal->setCurrentIndex(decimalChoice(result) == "," ? 1 : 0);
        flip->setChecked(result.mapping.invertSign);
    }
    connect(dateOrder, &QComboBox::activated, this, [&model, id, dateOrder](int index) {
        model.setDateOrder(id, static_cast<DateOrder>(dateOrder->itemData(index).toInt()));
    });
    connect(decimal, &QComboBox::activated, this, [&model, id, decimal](int index) {
        model.setDecimalSeparator(id, decimal->itemData(index).toString().toStdString());
    });
    connect(flip, &QCheckBox::toggled, this, [&model, id](bool on) { model.setFlipSigns(id, on); });
    options->addWidget(flip);
    stack->addLayout(options);

    if (result.usedSavedLayout) {
        auto* saved = new QWidget(this);
        saved->setObjectName(QStringLiteral("detail.savedLayout"));
        auto* row = new QHBoxLayout(saved);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        row->addWidget(ReviewWidgets::symbolLabel({"bookmark.fill", Tint::secondary}, 14, saved));
        row->addWidget(Labels::secondaryLabel(text(savedLayoutText(result.mapping)), saved));
        auto* forget = new QPushButton(text(AppTexts::forget), saved);
        forget->setFlat(true);
        forget->setObjectName(QStringLiteral("detail.forgetLayout"));
        forget->setToolTip(text(AppTexts::forgetHelp));
        connect(forget, &QPushButton::clicked, this, [&model, id] { model.forgetLayout(id); });
        row->addWidget(forget);
        row->addStretch(1);
        stack->addWidget(saved);
    }
}
}  // namespace mirovan
