/*
 * Builds the settings window and keeps its widgets in step with three sources: the settings store,
 * the update settings and the saved layouts. The first two tabs write each change at once, so
 * there is no step that applies or saves them. The Layouts tab is created empty and rebuilt from
 * the saved layouts at the end of construction, on each new showing and after each forgetting.
 * Failed writes there come back as text and are shown in a message box after the list has been
 * redrawn.
 */
#include "app/ui/SettingsWindow.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/model/AppModel.h"
#include "app/model/AppTexts.h"
#include "app/model/ExportPrefs.h"
#include "app/model/QtText.h"
#include "app/model/SettingsDefaults.h"
#include "app/model/SettingsStore.h"
#include "app/ui/Labels.h"
#include "app/ui/Sheets.h"
#include "app/ui/Symbol.h"

namespace mirovan {
namespace {
/// A wrapping caption in the small secondary style.
QLabel* caption(std::string_view value, const char* name, QWidget* parent) {
    auto* label = Labels::secondaryLabel(text(value), parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

/// A picker over `choices` that stores the chosen entry's tag under `key` when the user picks one. A
/// stored value that is no entry's tag leaves it without a selection.
QComboBox* picker(const std::vector<SettingsDefaults::Choice>& choices, SettingsStore& settings,
                  std::string_view key, std::string_view fallback, const char* name, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    for (const auto& choice : choices) {
        combo->addItem(QString::fromStdString(choice.label), QString::fromStdString(choice.tag));
    }
    const QVariant stored = settings.value(text(key));
    // Only an invalid value, as for a key that was never set, brings in the fallback. A stored
    // value that matches no tag is kept in the store and gives index -1, which leaves the box
    // blank.
    const std::string current = stored.isValid() ? stored.toString().toStdString() : std::string(fallback);
    const auto index = SettingsDefaults::selectedIndex(choices, current);
    combo->setCurrentIndex(index ? static_cast<int>(*index) : -1);
    // Qt emits activated() for a choice by the user and not for setCurrentIndex(), so building the
    // picker writes nothing. The handler keeps a view of the key and a reference to the store, so
    // both the key's characters and the store must outlive the picker.
    QObject::connect(combo, &QComboBox::activated, combo, [combo, &settings, key](int chosen) {
        settings.setValue(text(key), combo->itemData(chosen));
    });
    return combo;
}

/// A field that stores exactly what the user types under `key`; an empty field shows `placeholder`.
QLineEdit* nameField(SettingsStore& settings, std::string_view key, std::string_view placeholder,
                     QWidget* parent) {
    auto* field = new QLineEdit(settings.value(text(key)).toString(), parent);
    // section() drops everything up to the first dot: a key "a.b.c" gives the object name
    // "settings.b.c".
    field->setObjectName(QString("settings.") + text(key).section(u'.', 1));
    field->setPlaceholderText(text(placeholder));
    // textEdited() is emitted for typing but not for setText(), so only the user's changes reach
    // the store, one write for each edit. As in picker(), the key is held as a view and its
    // characters must outlive the field.
    QObject::connect(field, &QLineEdit::textEdited, field, [&settings, key](const QString& typed) {
        settings.setValue(text(key), typed);
    });
    return field;
}

/// One row of the Layouts list: the two summary lines and its "Forget" button.
QWidget* layoutRow(const SavedLayout& layout, QWidget* parent, QPushButton*& forget) {
    // The row comes back with its button not yet connected; the caller gets the button through
    // `forget` and decides what a click does.
    auto* row = new QWidget(parent);
    row->setObjectName("settings.layout");
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(8, 4, 8, 4);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(1);
    const LayoutSummary summary = layoutSummary(layout.mapping);
    auto* roles = new ElidedLabel(QString::fromStdString(summary.roles), Qt::ElideRight, row);
    roles->setObjectName("settings.layout.roles");
    // The line may be cut off at the right, so the tooltip repeats its text.
    roles->setToolTip(roles->text());
    lines->addWidget(roles);
    auto* details = Labels::secondaryLabel(QString::fromStdString(summary.details), row);
    details->setObjectName("settings.layout.details");
    lines->addWidget(details);
    line->addLayout(lines, 1);
    forget = new QPushButton(text(AppTexts::forget), row);
    forget->setObjectName("settings.layout.forget");
    // The buttons in all rows show the same word, so the name that is read out is made from the
    // row's own layout.
    forget->setAccessibleName(QString::fromStdString(forgetLayoutName(layout.mapping)));
    line->addWidget(forget, 0, Qt::AlignVCenter);
    return row;
}
}  // namespace

// `updates` must not be null, because generalTab() reads it during construction. The tabs have to
// be built before showLayouts() runs, since that fills the list, count and button which
// layoutsTab() creates.
SettingsWindow::SettingsWindow(AppModel& model, SettingsStore& settings,
                               std::unique_ptr<UpdateSettings> updates, std::function<void()> checkForUpdates,
                               QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_settings(settings),
      m_updates(std::move(updates)),
      m_checkForUpdates(std::move(checkForUpdates)),
      m_layouts(model.memory()),
      m_tabs(new QTabWidget(this)) {
    setObjectName("settings");
    setWindowTitle(text(AppTexts::settingsTitle));
    m_tabs->setObjectName("settings.tabs");
    const QColor symbolColor = palette().color(QPalette::WindowText);
    m_tabs->addTab(
        generalTab(), symbolIcon("gear", symbolColor, {16, 24, 32}), text(AppTexts::settingsGeneral));
    m_tabs->addTab(defaultsTab(),
                   symbolIcon("slider.horizontal.3", symbolColor, {16, 24, 32}),
                   text(AppTexts::settingsDefaults));
    m_tabs->addTab(
        layoutsTab(), symbolIcon("tablecells", symbolColor, {16, 24, 32}), text(AppTexts::settingsLayouts));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(m_tabs);
    // Measured once, when all tabs are in the layout. The saved layouts are added afterwards and
    // scroll inside their list, so their number does not make the window grow.
    setFixedSize(fittedSize());
    showLayouts();
    // Closed like any other small window: Escape or the platform's close keys (Ctrl+W).
    QList<QKeySequence> closeKeys = QKeySequence::keyBindings(QKeySequence::Close);
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)})
        if (!closeKeys.contains(keys)) closeKeys.append(keys);  // twice would make neither work
    for (const QKeySequence& keys : closeKeys) {
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, &QWidget::close);
    }
}

SettingsWindow::~SettingsWindow() = default;

QSize SettingsWindow::fittedSize() const {
    // A large font needs more than the usual size for every text to show whole, but no more than the
    // screen has.
    layout()->activate();
    // The width is settled first because wrapping captions take their height from it. If the
    // content needs 640, the height is asked for at 640 and not at 580.
    const int width = std::max(fixedSize.width(), layout()->totalMinimumSize().width());
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width)
                                                     : layout()->totalMinimumSize().height();
    // The screen limit is applied last and so wins over both the usual size and the content: 1100
    // by 650 on a free area of 1024 by 600 becomes 1024 by 600.
    return QSize(width, std::max(fixedSize.height(), height)).boundedTo(screen()->availableGeometry().size());
}

QWidget* SettingsWindow::generalTab() {
    auto* tab = new QWidget(this);
    tab->setObjectName("settings.general");
    auto* layout = new QVBoxLayout(tab);
    layout->setSpacing(12);

    auto* updates = new QGroupBox(text(AppTexts::updatesSection), tab);
    updates->setObjectName("settings.updates");
    auto* rows = new QVBoxLayout(updates);
    m_automaticChecks = new QCheckBox(text(AppTexts::checkAutomatically), updates);
    m_automaticChecks->setObjectName("settings.automaticChecks");
    // The starting state is set before the signals are connected, so it is not written back as if
    // the user had chosen it.
    m_automaticChecks->setChecked(m_updates->automaticallyChecks());
    // The user's switch writes through the object; the object's value is what the toggle shows.
    connect(m_automaticChecks, &QCheckBox::clicked, m_updates.get(), &UpdateSettings::setAutomaticallyChecks);
    // This is the way back from the object to the box. It cannot loop, because the box writes on
    // clicked(), which setChecked() does not emit.
    connect(
        m_updates.get(), &UpdateSettings::automaticallyChecksChanged, m_automaticChecks, [this](bool checks) {
            if (m_automaticChecks->isChecked() != checks) m_automaticChecks->setChecked(checks);
        });
    rows->addWidget(m_automaticChecks);
    auto* check = new QPushButton(text(AppTexts::menuCheckForUpdates), updates);
    check->setObjectName("settings.checkForUpdates");
    connect(check, &QPushButton::clicked, this, [this] {
        // The callback may be empty, and the button then does nothing; calling an empty
        // std::function would throw.
        if (m_checkForUpdates) m_checkForUpdates();
    });
    rows->addWidget(check, 0, Qt::AlignLeft);
    rows->addWidget(caption(AppTexts::updatesCaption, "settings.updatesCaption", updates));
    layout->addWidget(updates);

    auto* privacy = new QGroupBox(tab);
    auto* note = new QLabel(text(AppTexts::settingsPrivacyNote), privacy);
    note->setObjectName("settings.privacy");
    note->setWordWrap(true);
    Labels::makeSecondary(*note);
    (new QVBoxLayout(privacy))->addWidget(note);
    layout->addWidget(privacy);
    layout->addStretch();
    return tab;
}

// The pickers and fields here are not kept in members: each one loads its value when it is created
// and then writes to the store by itself.
QWidget* SettingsWindow::defaultsTab() {
    auto* tab = new QWidget(this);
    tab->setObjectName("settings.defaults");
    auto* layout = new QVBoxLayout(tab);
    layout->setSpacing(12);

    auto* exportBox = new QGroupBox(text(AppTexts::exportSection), tab);
    auto* exportForm = new QFormLayout(exportBox);
    exportForm->addRow(text(AppTexts::defaultFormatLabel),
                       picker(SettingsDefaults::formatChoices(),
                              m_settings,
                              SettingsDefaults::exportFormatKey,
                              SettingsDefaults::defaultExportFormat,
                              "settings.defaultFormat",
                              exportBox));
    // With nothing stored, the picker shows the first of the date patterns.
    exportForm->addRow(text(AppTexts::csvDateFormatLabel),
                       picker(SettingsDefaults::datePatternChoices(),
                              m_settings,
                              ExportPrefs::datePatternKey,
                              ExportPrefs::datePatterns.front(),
                              "settings.datePattern",
                              exportBox));
    exportForm->addRow(caption(AppTexts::defaultsCaption, "settings.defaultsCaption", exportBox));
    layout->addWidget(exportBox);

    auto* names = new QGroupBox(text(AppTexts::accountNamesSection), tab);
    auto* namesForm = new QFormLayout(names);
    const std::pair<AccountKind, std::string_view> kinds[] = {
        {AccountKind::checking, AppTexts::accountChecking},
        {AccountKind::savings, AppTexts::accountSavings},
        {AccountKind::creditCard, AppTexts::accountCard}};
    for (const auto& [kind, label] : kinds) {
        // Key and placeholder come from the same account kind. A cleared field is stored as an
        // empty text, and the built-in name then appears only as the placeholder.
        namesForm->addRow(
            text(label),
            nameField(
                m_settings, ExportPrefs::accountNameKey(kind), ExportPrefs::builtInAccountName(kind), names));
    }
    namesForm->addRow(caption(AppTexts::accountNamesCaption, "settings.accountNamesCaption", names));
    layout->addWidget(names);
    layout->addStretch();
    return tab;
}

// Creates the list, the count and the button without content; showLayouts() fills them and sets
// their state.
QWidget* SettingsWindow::layoutsTab() {
    auto* tab = new QWidget(this);
    tab->setObjectName("settings.layoutsTab");
    auto* layout = new QVBoxLayout(tab);
    layout->setSpacing(8);
    auto* heading = new QLabel(text(AppTexts::savedLayoutsHeading), tab);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    layout->addWidget(caption(AppTexts::savedLayoutsCaption, "settings.layoutsCaption", tab));

    m_list = new QListWidget(tab);
    m_list->setObjectName("settings.layouts");
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // The rows cannot be selected, so the list itself takes no keyboard focus and Tab goes on to
    // the buttons inside it.
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setAlternatingRowColors(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // A child of the viewport rather than a list item, so it sits in the middle of the empty area
    // and survives the clear() in showLayouts().
    m_emptyList = new QLabel(text(AppTexts::noSavedLayouts), m_list->viewport());
    m_emptyList->setObjectName("settings.noLayouts");
    Labels::makeSecondary(*m_emptyList);
    (new QVBoxLayout(m_list->viewport()))->addWidget(m_emptyList, 0, Qt::AlignCenter);
    layout->addWidget(m_list, 1);

    auto* footer = new QHBoxLayout;
    m_count = Labels::secondaryLabel(QString(), tab);
    m_count->setObjectName("settings.layoutCount");
    footer->addWidget(m_count);
    footer->addStretch();
    m_forgetAll = new QPushButton(text(AppTexts::forgetAll), tab);
    m_forgetAll->setObjectName("settings.forgetAll");
    connect(m_forgetAll, &QPushButton::clicked, this, &SettingsWindow::confirmForgetAll);
    footer->addWidget(m_forgetAll);
    layout->addLayout(footer);
    return tab;
}

void SettingsWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Each showing reads the memory again; a restore from the task bar is no new showing.
    if (!event->spontaneous()) reloadLayouts();
}

void SettingsWindow::reloadLayouts() {
    // The saved layouts are read again before drawing; showLayouts() alone draws only what
    // `m_layouts` already holds.
    m_layouts.reloadLayouts();
    showLayouts();
}

// Rebuilds every row instead of looking for differences, then brings the empty note, the count and
// the Forget All button into line with the same list. It must run after each change to
// `m_layouts`, or rows for forgotten layouts would stay on view.
void SettingsWindow::showLayouts() {
    m_list->clear();
    for (const SavedLayout& layout : m_layouts.layouts()) {
        auto* item = new QListWidgetItem(m_list);
        item->setData(Qt::UserRole, QString::fromStdString(layout.key));
        const LayoutSummary summary = layoutSummary(layout.mapping);
        // The visible text is in the row's child labels and the item has none of its own, so
        // assistive technology gets both lines from here.
        item->setData(Qt::AccessibleTextRole, QString::fromStdString(summary.roles + ", " + summary.details));
        QPushButton* forget = nullptr;
        QWidget* row = layoutRow(layout, m_list, forget);
        // The handler owns a copy of the key, because `layout` refers to an entry in the very list
        // that forgetting changes.
        connect(forget, &QPushButton::clicked, this, [this, key = layout.key] { forgetLayout(key); });
        // The list does not measure a widget placed on an item; without this hint the row would
        // get the height of an item with no text.
        item->setSizeHint(row->sizeHint());
        m_list->setItemWidget(item, row);
    }
    const bool empty = m_layouts.layouts().empty();
    m_emptyList->setVisible(empty);
    m_count->setText(QString::fromStdString(savedLayoutsCount(m_layouts.layouts().size())));
    m_forgetAll->setEnabled(!empty);
}

void SettingsWindow::forgetLayout(const std::string& key) {
    // The key belongs to the handler of the clicked row, so it is used before showLayouts()
    // discards that row. The redraw happens on failure too, and the list then shows whatever
    // `m_layouts` holds after the attempt.
    const auto failure = m_layouts.forgetLayout(key);
    showLayouts();
    reportWriteFailure(failure);
}

void SettingsWindow::confirmForgetAll() {
    // A second request while the question is open is ignored. The QPointer turns null when the box
    // is destroyed, and the question can then be asked again.
    if (m_confirmForgetAll) return;
    m_confirmForgetAll = warningSheet(*this, "settings.confirmForgetAll", text(AppTexts::settingsTitle));
    m_confirmForgetAll->setText(text(AppTexts::forgetAllQuestion));
    // Return is given to Cancel, as Escape is, so a key pressed too quickly forgets nothing.
    addAnswers(*m_confirmForgetAll,
               text(AppTexts::forgetAll),
               QMessageBox::DestructiveRole,
               "forget",
               Answer::cancel,
               this,
               [this](bool forget) {
                   if (!forget) return;
                   const auto failure = m_layouts.forgetAllLayouts();
                   showLayouts();
                   reportWriteFailure(failure);
               });
    // open() returns at once and blocks only this window; the answer arrives later in the handler
    // above.
    m_confirmForgetAll->open();
}

void SettingsWindow::reportWriteFailure(const std::optional<std::string>& failure) {
    // No value means that the write succeeded.
    if (!failure) return;
    auto* box = new QMessageBox(QMessageBox::Warning,
                                text(AppTexts::settingsTitle),
                                QString::fromStdString(*failure),
                                QMessageBox::Ok,
                                this);
    box->setObjectName("settings.writeFailed");
    // The message is shown literally, even if it contains characters that look like markup.
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::WindowModal);
    // The box is not kept in a member, so closing it is what frees it before the window goes.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}
}  // namespace mirovan
