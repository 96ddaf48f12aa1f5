/*
 * Shows an ExportSheet's options, writes the user's edits back into it and switches to a finished
 * view once the sheet reports a result. The sheet object holds the state and the widgets mirror
 * it: edit handlers update the sheet, showOptions copies its options into the controls, and
 * refresh derives rows, notes, buttons and the visible view from it. Both views must exist before
 * the first showOptions or refresh, which use their widgets. refresh and the account handlers end
 * in fitHeight, which sets the dialog's height to suit the screen. Unbalanced statements first
 * bring up an alert whose answer arrives later.
 */
#include "app/ui/ExportSheetDialog.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/model/AppModel.h"
#include "app/model/AppTexts.h"
#include "app/model/BadgeContent.h"
#include "app/model/QtText.h"
#include "app/model/SettingsDefaults.h"
#include "app/ui/Labels.h"
#include "app/ui/Sheets.h"
#include "app/ui/StatusViews.h"
#include "app/ui/Symbol.h"
#include "platform/Enum.h"

namespace mirovan {
namespace {
// The two side margins leave 540 - 2 * 22 = 496 pixels for the content, the width at which
// fitHeight measures wrapped text.
constexpr int sheetWidth = 540;
constexpr int sheetMargin = 22;
constexpr int sheetSpacing = 14;
/// Past this height a message scrolls, so a long list of failures never pushes the buttons off screen.
constexpr int maxMessageHeight = 220;
/// The least of the options a short screen still shows, a few rows, before they scroll.
constexpr int minimumOptionsHeight = 120;

// QString::toStdString encodes as UTF-8, so account names outside ASCII reach the sheet intact.
std::string plain(const QString& value) { return value.toStdString(); }

// The pickers' entries: shown text, then the value it selects.
constexpr std::array<std::pair<std::string_view, AccountKind>, 3> accountKinds{{
    {AppTexts::accountChecking, AccountKind::checking},
    {AppTexts::accountSavings, AccountKind::savings},
    {AppTexts::accountCard, AccountKind::creditCard},
}};
// The change handlers index these arrays with the box's current index, so the order here is the
// order of the items: index 1 stores ";" and index 2 a tab.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> delimiters{{
    {AppTexts::delimiterComma, ","},
    {AppTexts::delimiterSemicolon, ";"},
    {AppTexts::delimiterTab, "\t"},
}};
constexpr std::array<std::pair<std::string_view, std::string_view>, 2> decimals{{
    {AppTexts::decimalPoint, "."},
    {AppTexts::decimalComma, ","},
}};

/// The date patterns with their example dates, as the settings window offers them.
const std::vector<SettingsDefaults::Choice>& datePatterns() {
    // Built on the first call and then kept, so the items of the picker, the lookup in showOptions
    // and the change handler share one list in one order.
    static const std::vector<SettingsDefaults::Choice> choices = SettingsDefaults::datePatternChoices();
    return choices;
}

// Adds one item per entry in array order, so an item's index is also its entry's index. `select`
// and the change handlers depend on that: sorting or inserting items in the box alone would pair a
// shown text with another entry's value.
template <typename Value, std::size_t count>
QComboBox* picker(const std::array<std::pair<std::string_view, Value>, count>& entries, const char* name,
                  QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    for (const auto& [shown, value] : entries) box->addItem(text(shown));
    return box;
}

/// Selects the entry whose value is `value`; none (an empty picker) when no entry has it.
template <typename Value, std::size_t count, typename Wanted>
void select(QComboBox& box, const std::array<std::pair<std::string_view, Value>, count>& entries,
            const Wanted& value) {
    // QComboBox takes -1 as no selection. With `delimiters`, a stored ";" gives 1, while a stored
    // "|" matches nothing and leaves -1. The sheet keeps such a value until the user picks an
    // entry, because showOptions blocks the box's signals.
    int index = -1;
    for (std::size_t i = 0; i < count; ++i) {
        if (entries[i].second == value) index = static_cast<int>(i);
    }
    box.setCurrentIndex(index);
}

// A null name leaves the field without an object name, as for the counter account.
QLineEdit* field(const char* name, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    if (name != nullptr) edit->setObjectName(name);
    return edit;
}

// Plain text format makes file names or messages that contain "<" or "&" appear literally, where
// QLabel's automatic detection could read them as markup.
QLabel* wrapping(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

/// `label` in a frameless area that scrolls vertically; its height is set by `fitMessage`.
QScrollArea* scrolling(QLabel* label, QWidget* parent) {
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    // The label follows the viewport's width, so its text wraps there instead of running sideways,
    // which matters as the horizontal bar is off.
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->viewport()->setAutoFillBackground(false);
    label->setAutoFillBackground(false);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    area->setWidget(label);
    return area;
}

/// The area as high as its label's lines, up to `maxMessageHeight`.
void fitMessage(QScrollArea& area, const QLabel& label, int width) {
    // A message that needs 60 pixels gets 60, one that needs 300 gets 220 and scrolls. The lower
    // bound turns the -1 of a widget without a height for its width into 0.
    area.setFixedHeight(std::clamp(label.heightForWidth(width), 0, maxMessageHeight));
}
}  // namespace

ExportSheetDialog::ExportSheetDialog(AppModel& model, ExportServices services, QWidget* parent)
    : QDialog(parent), m_sheet(model, std::move(services)) {
    setObjectName("export.sheet");
    setFixedWidth(sheetWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(sheetMargin, sheetMargin, sheetMargin, sheetMargin);
    layout->setSpacing(sheetSpacing);
    // Both views are built up front, as refresh sets the visibility of each and fitHeight measures
    // the message labels of both.
    buildForm();
    buildDoneView();
    layout->addWidget(m_form);
    layout->addWidget(m_doneView);

    // The order matters: the sheet loads its options, showOptions copies them into the controls,
    // and refresh then derives the rows, notes and height. The model's signals are connected after
    // that, so they cannot trigger a refresh of a half-filled form.
    m_sheet.loadInitialState();
    showOptions();
    refresh();

    // Conversions that finish while the sheet is open change what it covers.
    connect(&model, &AppModel::filesChanged, this, &ExportSheetDialog::refresh);
    // These signals lead to refresh and not to showOptions, so a file that changes in the
    // background does not rewrite the option fields or move the cursor while the user types.
    connect(&model, &AppModel::fileChanged, this, &ExportSheetDialog::refresh);
    connect(&model, &AppModel::selectionChanged, this, &ExportSheetDialog::refresh);
}

ExportSheetDialog::~ExportSheetDialog() = default;

// Creates the form from top to bottom and connects its controls last. Texts that depend on the
// sheet stay empty here and are filled by showOptions and refresh.
void ExportSheetDialog::buildForm() {
    m_form = new QWidget(this);
    auto* stack = new QVBoxLayout(m_form);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(sheetSpacing);

    m_title = Labels::textLabel(QString(), m_form);
    m_title->setObjectName("export.title");
    m_title->setFont(Labels::scaledFont(m_title->font(), 1.4, QFont::Bold));
    stack->addWidget(m_title);

    // The grouped form, which scrolls when a large font makes the sheet taller than the screen.
    m_optionsArea = new QScrollArea(m_form);
    m_optionsArea->setObjectName("export.optionsArea");
    m_optionsArea->setFrameShape(QFrame::NoFrame);
    // The group takes the viewport's width, so just its height can exceed the area and call for
    // scrolling.
    m_optionsArea->setWidgetResizable(true);
    m_optionsArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_optionsArea->viewport()->setAutoFillBackground(false);
    auto* group = new QFrame(m_optionsArea);
    m_options = group;
    group->setObjectName("export.options");
    group->setFrameShape(QFrame::StyledPanel);
    m_rows = new QFormLayout(group);
    m_rows->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_rows->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_format = new QComboBox(group);
    m_format->setObjectName("export.format");
    // Items follow the order of allCases, which lets the change handler turn an index into a
    // format and showOptions turn a format into an index.
    for (const ExportFormat format : platform::allCases<ExportFormat>)
        m_format->addItem(text(displayName(format)));
    m_help = wrapping(group, "export.help");
    m_help->setFont(Labels::scaledFont(m_help->font(), 0.92, QFont::Normal));
    Labels::makeSecondary(*m_help);
    m_accountName = field("export.accountName", group);
    m_accountType = picker(accountKinds, "export.accountType", group);
    m_currency = field("export.currency", group);
    m_accountID = field("export.accountID", group);
    m_accountID->setPlaceholderText(text(AppTexts::exportAccountIDPlaceholder));
    m_bankID = field("export.bankID", group);
    m_counterAccount = field(nullptr, group);
    m_datePattern = new QComboBox(group);
    m_datePattern->setObjectName("export.datePattern");
    for (const auto& choice : datePatterns()) m_datePattern->addItem(QString::fromStdString(choice.label));
    m_delimiter = picker(delimiters, "export.delimiter", group);
    m_decimal = picker(decimals, "export.decimal", group);
    m_includeBalance = new QCheckBox(text(AppTexts::exportIncludeBalance), group);
    // The array's order is the order on screen. An empty label marks a control that spans both
    // columns: the help text and the balance check box, which carries its own caption.
    const std::pair<std::string_view, QWidget*> rows[] = {
        {AppTexts::exportFormatLabel, m_format},
        {{}, m_help},
        {AppTexts::exportAccountNameLabel, m_accountName},
        {AppTexts::exportAccountTypeLabel, m_accountType},
        {AppTexts::exportCurrencyLabel, m_currency},
        {AppTexts::exportAccountIDLabel, m_accountID},
        {AppTexts::exportBankIDLabel, m_bankID},
        {AppTexts::exportCounterAccountLabel, m_counterAccount},
        {AppTexts::exportDateFormatLabel, m_datePattern},
        {AppTexts::exportDelimiterLabel, m_delimiter},
        {AppTexts::exportDecimalLabel, m_decimal},
        {{}, m_includeBalance},
    };
    for (const auto& [label, control] : rows) {
        if (label.empty()) {
            m_rows->addRow(control);
        } else {
            // The accessible name repeats the visible row label, so a screen reader announces a
            // field by the same words that stand beside it.
            control->setAccessibleName(text(label));
            m_rows->addRow(text(label), control);
        }
    }
    // The area takes ownership of the group. The group has its layout by now, which QScrollArea
    // expects of a widget it is given.
    m_optionsArea->setWidget(group);
    stack->addWidget(m_optionsArea);

    // The banner and the failure message.
    m_banner = new QWidget(m_form);
    m_banner->setObjectName("export.banner");
    auto* bannerRow = new QHBoxLayout(m_banner);
    bannerRow->setContentsMargins(0, 0, 0, 0);
    // One colour for the banner's symbol, the banner's text and the failure message, taken from
    // the palette as it is when the form is built.
    const QColor red = tintColor(BadgeContent::Tint::red, palette());
    bannerRow->addWidget(new SymbolView("exclamationmark.triangle.fill", red, m_banner), 0, Qt::AlignTop);
    m_bannerText = wrapping(m_banner, "export.bannerText");
    Labels::setTextColor(*m_bannerText, red);
    bannerRow->addWidget(m_bannerText, 1);
    stack->addWidget(m_banner);
    m_leftOut = wrapping(m_form, "export.leftOut");
    Labels::makeSecondary(*m_leftOut);
    stack->addWidget(m_leftOut);
    m_cardNote = wrapping(m_form, "export.cardNote");
    Labels::makeSecondary(*m_cardNote);
    stack->addWidget(m_cardNote);
    m_message = wrapping(m_form, "export.message");
    Labels::setTextColor(*m_message, red);
    m_messageArea = scrolling(m_message, m_form);
    stack->addWidget(m_messageArea);

    // The bottom bar.
    auto* bar = new QHBoxLayout();
    // The hint is cut in the middle when it does not fit, and it takes the stretch of the bar, so
    // a long one gives way to the buttons.
    m_hint = new ElidedLabel(Qt::ElideMiddle, m_form);
    m_hint->setObjectName("export.hint");
    m_hint->setFont(Labels::scaledFont(m_hint->font(), 0.85, QFont::Normal));
    Labels::makeSecondary(*m_hint);
    bar->addWidget(m_hint, 1);
    m_cancel = new QPushButton(text(AppTexts::cancel), m_form);
    m_cancel->setObjectName("export.cancel");
    // In a dialog a focused auto-default button takes over the default role. Switching that off
    // here keeps Enter with the confirm button when Cancel has the focus.
    m_cancel->setAutoDefault(false);
    m_confirm = new QPushButton(m_form);
    m_confirm->setObjectName("export.confirm");
    m_confirm->setDefault(true);
    bar->addWidget(m_cancel);
    bar->addWidget(m_confirm);
    stack->addLayout(bar);

    // The handlers run only for the user's edits: loading sets the controls under signal blockers.
    connect(m_format, &QComboBox::currentIndexChanged, this, [this](int index) {
        // A box without a selection reports -1, which must not index the array. After a real
        // change showOptions and refresh both run, since the format decides the help text as well
        // as the visible rows. showOptions blocks this box, so the handler does not call itself.
        if (index < 0) return;
        m_sheet.setFormat(platform::allCases<ExportFormat>[static_cast<std::size_t>(index)]);
        showOptions();
        refresh();
    });
    // Updates just the card note and the height, the parts that follow the name. The field is not
    // written back, so the cursor stays where the user types.
    connect(m_accountName, &QLineEdit::textChanged, this, [this](const QString& value) {
        m_sheet.setAccountName(plain(value));
        showCardNote();
        fitHeight();
    });
    connect(m_accountType, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0) return;
        // The sheet may give another account name for the new kind, so the name is read back after
        // the change. The blocker keeps that text from reaching setAccountName as if the user had
        // typed it.
        m_sheet.setAccountKind(accountKinds[static_cast<std::size_t>(index)].second);
        const QSignalBlocker blocker(m_accountName);
        m_accountName->setText(text(m_sheet.options().accountName));
        showCardNote();
        fitHeight();
    });
    connect(m_currency, &QLineEdit::textChanged, this, [this](const QString& value) {
        // The sheet may keep a different text from the one typed, and the field then takes over
        // the sheet's. Equal text returns early and leaves the field alone. Otherwise the blocker
        // prevents a second run of this handler, and the cursor is put back because setText moves
        // it to the end.
        m_sheet.setCurrencyText(plain(value));
        const QString shown = text(m_sheet.currencyText());
        if (shown == value) return;
        const QSignalBlocker blocker(m_currency);
        const int cursor = m_currency->cursorPosition();
        m_currency->setText(shown);
        m_currency->setCursorPosition(cursor);
    });
    connect(m_accountID, &QLineEdit::textChanged, this, [this](const QString& value) {
        m_sheet.setAccountID(plain(value));
    });
    connect(m_bankID, &QLineEdit::textChanged, this, [this](const QString& value) {
        m_sheet.options().intuitBankID = plain(value);
    });
    connect(m_counterAccount, &QLineEdit::textChanged, this, [this](const QString& value) {
        m_sheet.options().counterAccount = plain(value);
    });
    // The box shows a choice's label, the option stores its tag. Index -1 leaves the stored
    // pattern as it is.
    connect(m_datePattern, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            m_sheet.options().csvDatePattern = datePatterns()[static_cast<std::size_t>(index)].tag;
    });
    connect(m_delimiter, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) m_sheet.options().csvDelimiter = delimiters[static_cast<std::size_t>(index)].second;
    });
    connect(m_decimal, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            m_sheet.options().csvDecimalSeparator = decimals[static_cast<std::size_t>(index)].second;
    });
    connect(m_includeBalance, &QCheckBox::toggled, this, [this](bool on) {
        m_sheet.options().includeBalance = on;
    });
    // Goes through the overridden reject, as Escape does, so the sheet's cancelExport runs on both
    // ways out.
    connect(m_cancel, &QPushButton::clicked, this, &ExportSheetDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &ExportSheetDialog::confirmOrExport);
}

// Builds the view that replaces the form after an export. refresh fills in the message and keeps
// the view hidden until the sheet has a result.
void ExportSheetDialog::buildDoneView() {
    m_doneView = new QWidget(this);
    auto* stack = new QVBoxLayout(m_doneView);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(sheetSpacing);
    const QColor green = tintColor(BadgeContent::Tint::green, palette());
    auto* titleRow = new QHBoxLayout();
    auto* title = new QLabel(text(AppTexts::exportFinished), m_doneView);
    title->setObjectName("export.doneTitle");
    title->setFont(Labels::scaledFont(title->font(), 1.3, QFont::Bold));
    Labels::setTextColor(*title, green);
    auto* check = new SymbolView("checkmark.circle.fill", green, m_doneView);
    // The symbol gets the title's enlarged font, so the two match in size.
    check->setFont(title->font());
    titleRow->addWidget(check);
    titleRow->addWidget(title, 1);
    stack->addLayout(titleRow);
    m_doneMessage = wrapping(m_doneView, "export.doneMessage");
    m_doneMessageArea = scrolling(m_doneMessage, m_doneView);
    stack->addWidget(m_doneMessageArea);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* show = new QPushButton(text(AppTexts::showInFileManager), m_doneView);
    show->setObjectName("export.showInFinder");
    // Keeps this button from becoming the default when focused; refresh gives that role to the
    // Done button.
    show->setAutoDefault(false);
    m_done = new QPushButton(text(AppTexts::exportDone), m_doneView);
    m_done->setObjectName("export.done");
    buttons->addWidget(show);
    buttons->addWidget(m_done);
    stack->addLayout(buttons);
    connect(show, &QPushButton::clicked, this, [this] { m_sheet.showInFileManager(); });
    // Closes through accept, so cancelExport, which belongs to reject, does not run here.
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
}

void ExportSheetDialog::showOptions() {
    const ExportOptions& options = m_sheet.options();
    // The blockers last until the function returns. Without them setting a control would run its
    // handler, which writes into the same options that are still being read here, and the format's
    // handler would call this function again.
    const QSignalBlocker blockers[] = {QSignalBlocker(m_format),
                                       QSignalBlocker(m_accountName),
                                       QSignalBlocker(m_accountType),
                                       QSignalBlocker(m_currency),
                                       QSignalBlocker(m_accountID),
                                       QSignalBlocker(m_bankID),
                                       QSignalBlocker(m_counterAccount),
                                       QSignalBlocker(m_datePattern),
                                       QSignalBlocker(m_delimiter),
                                       QSignalBlocker(m_decimal),
                                       QSignalBlocker(m_includeBalance)};
    const auto formats = platform::allCases<ExportFormat>;
    m_format->setCurrentIndex(
        static_cast<int>(std::find(formats.begin(), formats.end(), m_sheet.format()) - formats.begin()));
    m_help->setText(text(ExportSheet::formatHelp(m_sheet.format())));
    m_accountName->setText(text(options.accountName));
    select(*m_accountType, accountKinds, options.accountKind);
    m_currency->setText(text(m_sheet.currencyText()));
    m_accountID->setText(text(m_sheet.accountID()));
    m_bankID->setText(text(options.intuitBankID));
    m_counterAccount->setText(text(options.counterAccount));
    // A stored pattern that is not among the choices gives no index, and the picker then shows as
    // empty instead of claiming another pattern.
    const auto datePattern = SettingsDefaults::selectedIndex(datePatterns(), options.csvDatePattern);
    m_datePattern->setCurrentIndex(datePattern ? static_cast<int>(*datePattern) : -1);
    select(*m_delimiter, delimiters, options.csvDelimiter);
    select(*m_decimal, decimals, options.csvDecimalSeparator);
    m_includeBalance->setChecked(options.includeBalance);
}

// Can be called at any time after construction. It reads the sheet anew and leaves the values of
// the option controls alone, which are the job of showOptions.
void ExportSheetDialog::refresh() {
    const std::optional<ExportDone>& done = m_sheet.done();
    m_form->setVisible(!done);
    m_doneView->setVisible(done.has_value());
    if (done) {
        setWindowTitle(text(AppTexts::exportFinished));
        m_doneMessage->setText(text(done->message));
        // Moves the default role from the now hidden confirm button to Done, so Enter closes the
        // finished sheet. The return skips the form, which is no longer visible.
        m_confirm->setDefault(false);
        m_done->setDefault(true);
        m_done->setFocus();
        fitHeight();
        return;
    }
    const QString title = text(m_sheet.title());
    setWindowTitle(title);
    m_title->setText(title);
    const ExportFormat format = m_sheet.format();
    // setRowVisible hides a row's label together with its control. The control keeps its value, so
    // a row that returns still has one.
    m_rows->setRowVisible(m_accountID, m_sheet.offersAccountID());
    m_rows->setRowVisible(m_bankID, ExportSheet::offersBankID(format));
    m_rows->setRowVisible(m_counterAccount, ExportSheet::offersCounterAccount(format));
    // The casts give the list one element type; the three different pointer types could not be
    // deduced as one.
    for (QWidget* csv : {static_cast<QWidget*>(m_datePattern),
                         static_cast<QWidget*>(m_delimiter),
                         static_cast<QWidget*>(m_decimal),
                         static_cast<QWidget*>(m_includeBalance)}) {
        m_rows->setRowVisible(csv, ExportSheet::offersDelimitedOptions(format));
    }
    m_currency->setPlaceholderText(text(m_sheet.currencyPlaceholder()));
    const std::optional<std::string> banner = m_sheet.banner();
    // Texts before visibility: a hidden label's new text does not reach the layout.
    m_bannerText->setText(text(banner.value_or("")));
    m_banner->setVisible(banner.has_value());
    const std::optional<std::string> leftOut = m_sheet.leftOutNote();
    m_leftOut->setText(text(leftOut.value_or("")));
    m_leftOut->setVisible(leftOut.has_value());
    showCardNote();
    m_message->setText(text(m_sheet.message().value_or("")));
    // The area is hidden and not the label inside it, since a visible empty area would still take
    // up a gap in the layout.
    m_messageArea->setVisible(m_sheet.message().has_value());
    const std::optional<std::string> hint = m_sheet.hint();
    m_hint->setText(text(hint.value_or("")));
    Labels::setPlainToolTip(*m_hint, m_hint->text());
    m_confirm->setText(text(m_sheet.confirmTitle()));
    // Kept in step with the guard in confirmOrExport, which asks canConfirm again when the click
    // arrives.
    m_confirm->setEnabled(m_sheet.canConfirm());
    fitHeight();
}

// Separate from refresh so that edits of the account name and type can update the note alone.
// Callers run fitHeight afterwards, because a note that appears or goes changes the height.
void ExportSheetDialog::showCardNote() {
    const std::optional<std::string> cardNote = m_sheet.cardNote();
    // Text before visibility: a hidden label's new text does not reach the layout.
    m_cardNote->setText(text(cardNote.value_or("")));
    m_cardNote->setVisible(cardNote.has_value());
}

// Measures in two passes: first with the options at full height, then, if the sheet would exceed
// the screen, with the options shortened. The message areas come first, as their fixed heights are
// part of both measurements.
void ExportSheetDialog::fitHeight() {
    const int width = sheetWidth - 2 * sheetMargin;
    fitMessage(*m_messageArea, *m_message, width);
    fitMessage(*m_doneMessageArea, *m_doneMessage, width);
    // The help text wraps, so the height of the options depends on the width. sizeHint serves
    // where the layout reports no such dependence.
    const int options =
        m_options->hasHeightForWidth() ? m_options->heightForWidth(width) : m_options->sizeHint().height();
    const auto natural = [this] {
        // The sheet's layout keeps what the views measured before; their new heights count now.
        m_optionsArea->updateGeometry();
        m_form->updateGeometry();
        m_doneView->updateGeometry();
        layout()->activate();
        // Includes the dialog's margins, hence the full sheetWidth here and not the content width
        // used above.
        return layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(sheetWidth)
                                             : layout()->totalSizeHint().height();
    };
    m_optionsArea->setFixedHeight(options);
    int height = natural();
    // The title, banner, hint and buttons keep their room; the options give up what the screen lacks.
    if (const int excess = height - roomOnScreen(); excess > 0 && !m_sheet.done()) {
        // If the sheet needs 900 pixels and has room for 800, the excess is 100: options of 400
        // shrink to 300, while options of 200 stop at the minimum of 120. The height is then
        // measured again, as the reduction can be smaller than the excess.
        m_optionsArea->setFixedHeight(std::max(minimumOptionsHeight, options - excess));
        height = natural();
    }
    setFixedHeight(height);
}

// The frame's height is taken from the parent's window as the difference between its outer and
// inner heights: 828 - 800 = 28 leaves 972 of a free area of 1000. Without a parent the dialog's
// own screen counts and no frame is subtracted.
int ExportSheetDialog::roomOnScreen() const {
    const QWidget* over = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    const QScreen* shown = over != nullptr ? over->screen() : screen();
    const int frame = over != nullptr ? over->frameGeometry().height() - over->geometry().height() : 0;
    return shown->availableGeometry().height() - frame;
}

// The sheet either asks for confirmation, and the alert then carries on, or it has handled the
// request and refresh shows the outcome.
void ExportSheetDialog::confirmOrExport() {
    if (!m_sheet.canConfirm()) return;
    m_sheet.confirmOrExport();
    if (m_sheet.confirmUnbalanced()) {
        showConfirmation();
        return;
    }
    refresh();
}

void ExportSheetDialog::showConfirmation() {
    // The pointer becomes null when the alert is destroyed, so a question that still exists is not
    // asked twice.
    if (m_alert) return;
    m_alert = warningSheet(*this, "export.unbalancedAlert", text(AppTexts::unbalancedTitle));
    m_alert->setTextFormat(Qt::PlainText);
    // The question stands out, and the per-statement lines get room to read as lines.
    m_alert->setStyleSheet(
        "QLabel#qt_msgbox_label { font-weight: bold; }"
        "QLabel#qt_msgbox_informativelabel { min-width: 380px; }");
    m_alert->setText(text(AppTexts::unbalancedTitle));
    m_alert->setInformativeText(text(m_sheet.unbalancedMessage()));
    // The lines name the statements' files; the box makes its informative label without the format.
    // Not selectable either, whatever the style asks: a selectable label turns a line that starts with a
    // Hebrew or Arabic file name right to left.
    if (auto* lines = m_alert->findChild<QLabel*>("qt_msgbox_informativelabel")) {
        lines->setTextFormat(Qt::PlainText);
        lines->setTextInteractionFlags(Qt::NoTextInteraction);
    }
    // Both answers first close the confirmation in the sheet. Declining stops there and leaves the
    // form as it was; agreeing exports without going through confirmOrExport again, which would
    // ask once more, and then shows the result.
    addAnswers(*m_alert,
               text(AppTexts::exportAnyway),
               QMessageBox::AcceptRole,
               "exportAnyway",
               Answer::action,
               this,
               [this](bool exportAnyway) {
                   m_sheet.closeConfirmation();
                   if (!exportAnyway) return;
                   m_sheet.performExport();
                   refresh();
               });
    // open returns at once and the answer reaches the callback later, so nothing after this call
    // may count on a decision.
    m_alert->open();
}

// cancelExport runs before the base class hides the dialog and emits its signals, so their
// receivers find the sheet already cancelled.
void ExportSheetDialog::reject() {
    m_sheet.cancelExport();
    QDialog::reject();
}
}  // namespace mirovan
