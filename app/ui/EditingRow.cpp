/*
 * Lets the user change one transaction's date, description and amount in place. Return in a field
 * or the Save button leads to save, which has saveEdit check the texts and then either calls the
 * commit callback or shows a message in the caption. Escape and Cancel call the cancel callback.
 * The row does not remove itself: closing it is up to the callbacks. When a row must be rebuilt,
 * typed on the old one and restore on the new one carry over the texts, message and focus.
 */
#include "app/ui/EditingRow.h"

#include <QColor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "app/model/AppTexts.h"
#include "app/model/Formatters.h"
#include "app/model/LineEditing.h"
#include "app/model/QtText.h"
#include "app/ui/Labels.h"
#include "app/ui/ReviewSymbols.h"

namespace mirovan {
namespace {
/// `tint` laid over `ground`, as one opaque colour.
QColor over(const QColor& tint, const QColor& ground) {
    const float alpha = tint.alphaF();
    // Each channel is a weighted mean: with alpha 0.10, a tint value of 0.2 over a ground of 1.0
    // gives 0.02 + 0.90 = 0.92. The result has full alpha, so the line beneath cannot show
    // through.
    const auto mix = [alpha](float top, float bottom) { return top * alpha + bottom * (1 - alpha); };
    return QColor::fromRgbF(mix(tint.redF(), ground.redF()),
                            mix(tint.greenF(), ground.greenF()),
                            mix(tint.blueF(), ground.blueF()));
}
}  // namespace

EditingRow::EditingRow(const Transaction& tx, DateOrder order, std::function<void(const TxEdit&)> commit,
                       std::function<void()> cancel, QWidget* parent)
    : QFrame(parent),
      m_tx(tx),
      m_order(order),
      m_commit(std::move(commit)),
      m_cancel(std::move(cancel)),
      m_date(new QLineEdit(text(tx.date.isoText()), this)),
      m_description(new QLineEdit(text(tx.description), this)),
      m_amount(new QLineEdit(text(plainNumberFormatter(tx.amount)), this)),
      m_caption(Labels::secondaryLabel(text(AppTexts::editCaption), this)) {
    // Inside the list the list's base and text colours would stand for the row's own: it keeps the
    // window's roles, so its caption takes its colours there too, and covers the line it edits with the
    // tint laid over the list's base.
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window,
                     over(ReviewSymbols::color(Fill{Tint::accent, 0.10}), palette.color(QPalette::Base)));
    setPalette(palette);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(10, 6, 10, 6);
    stack->setSpacing(4);
    auto* line = new QHBoxLayout;
    line->setSpacing(10);
    const auto field =
        [](QLineEdit* edit, const char* id, std::string_view placeholder, std::string_view label) {
            edit->setObjectName(QString::fromLatin1(id));
            edit->setPlaceholderText(text(placeholder));
            edit->setAccessibleName(text(label));
        };
    field(m_date, "edit.date", AppTexts::datePlaceholder, AppTexts::editDateLabel);
    field(m_description, "edit.description", AppTexts::editDescriptionLabel, AppTexts::editDescriptionLabel);
    field(m_amount, "edit.amount", AppTexts::editAmountPlaceholder, AppTexts::editAmountLabel);
    m_date->setFixedWidth(92);
    m_amount->setFixedWidth(108);
    m_amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (auto* edit : {m_date, m_description, m_amount}) {
        // QLineEdit lets Return travel on to its parent after this signal, which is why
        // keyPressEvent below has to stop it.
        connect(edit, &QLineEdit::returnPressed, this, &EditingRow::save);
    }
    auto* saveButton = new QPushButton(text(AppTexts::save), this);
    saveButton->setObjectName(QStringLiteral("edit.save"));
    saveButton->setDefault(true);
    connect(saveButton, &QPushButton::clicked, this, &EditingRow::save);
    auto* cancelButton = new QPushButton(text(AppTexts::cancel), this);
    connect(cancelButton, &QPushButton::clicked, this, [this] { m_cancel(); });
    // The context limits Escape to times when the focus is in this row or one of its children. The
    // default context would claim the key for the whole window.
    auto* escape =
        new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] { m_cancel(); });
    line->addWidget(m_date);
    line->addWidget(m_description, 1);
    line->addWidget(m_amount);
    line->addWidget(saveButton);
    line->addWidget(cancelButton);
    stack->addLayout(line);
    m_caption->setWordWrap(true);
    stack->addWidget(m_caption);
}

void EditingRow::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    for (QLineEdit* field : {m_date, m_description, m_amount}) {
        // The stored name is compared with each field's object name, so an empty name matches none
        // and leaves the focus alone. It is not cleared afterwards: showing the row again moves
        // the focus again.
        if (field->objectName() == m_focusOnShow) field->setFocus(Qt::OtherFocusReason);
    }
}

void EditingRow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        // Accepting the event stops it from reaching the parent. Nothing is saved or cancelled
        // here, as the fields' signals and the shortcut do that.
        case Qt::Key_Escape: event->accept(); return;
        default: QFrame::keyPressEvent(event);
    }
}

EditingRow::Typed EditingRow::typed() const {
    // Stays empty when the focus is on a button or outside the row; a row restored from that takes
    // no focus when shown.
    QString focused;
    for (const QLineEdit* field : {m_date, m_description, m_amount}) {
        if (field->hasFocus()) focused = field->objectName();
    }
    return {m_date->text(), m_description->text(), m_amount->text(), m_error, focused};
}

void EditingRow::restore(const Typed& typed) {
    m_date->setText(typed.date);
    m_description->setText(typed.description);
    m_amount->setText(typed.amount);
    if (typed.error) showError(*typed.error);
    // This takes effect at the next show event, so restore has to run before the row is shown. It
    // also replaces what setTakesFocusOnShow set; of the two, the later call wins.
    m_focusOnShow = typed.focusedField;
}

void EditingRow::showError(const QString& message) {
    // Kept besides the caption so that typed can tell a message from the ordinary caption text and
    // pass it on.
    m_error = message;
    m_caption->setText(message);
    Labels::setTextColor(*m_caption, ReviewSymbols::color(Tint::red));
}

void EditingRow::save() {
    // saveEdit gets the raw texts together with the table's date order and the year of the
    // original date. It returns either a message or a finished TxEdit; with a message the fields
    // keep their texts and commit is not called.
    const auto outcome = saveEdit(
        {m_date->text().toStdString(), m_description->text().toStdString(), m_amount->text().toStdString()},
        m_order,
        m_tx.date.year);
    if (const auto* message = std::get_if<std::string>(&outcome)) {
        showError(text(*message));
        return;
    }
    // The callback is the caller's code and may lead to this row being replaced, so no member is
    // used after it.
    m_commit(std::get<TxEdit>(outcome));
}
}  // namespace mirovan
