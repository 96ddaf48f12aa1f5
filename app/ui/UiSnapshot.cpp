/*
 * Turns the visible windows of a Qt application into one JSON value. For each window it walks the
 * tree of child widgets and makes an entry for those that have something to identify them or to
 * read, with fields picked by widget class. Item views, tab bars and combo boxes add a list of
 * their items, each with a screen position while it can be seen. Menu bar actions, the focused
 * widget and a model value handed in by the caller complete the result. No state is kept between
 * calls, and Qt's widgets must be read on the GUI thread.
 */
#include "app/ui/UiSnapshot.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSpinBox>
#include <QTabBar>
#include <QTableView>
#include <QTextEdit>
#include <QTreeView>
#include <QWidget>

#include "app/ui/Labels.h"

namespace mirovan::UiSnapshot {
namespace {
using nlohmann::json;

std::string utf8(const QString& text) { return text.toStdString(); }

// "&Open" shows as "Open" with an underlined O; "&&" is a literal ampersand.
QString withoutMnemonic(const QString& text) {
    QString plain;
    plain.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Skips the marker and takes the next character as it stands, so the second half of a pair
        // is not read as a new marker: "Save && E&xit" becomes "Save & Exit". A single ampersand
        // at the very end is kept.
        if (text[i] == u'&' && i + 1 < text.size()) ++i;
        plain.append(text[i]);
    }
    return plain;
}

// `local` is in the widget's own coordinates. A rectangle at (0, 20) of size 100 by 18, in a
// widget whose corner is at (300, 200) on screen, gives [300, 220, 100, 18].
json geometryOnScreen(const QWidget& widget, const QRect& local) {
    const QPoint topLeft = widget.mapToGlobal(local.topLeft());
    return json::array({topLeft.x(), topLeft.y(), local.width(), local.height()});
}

json sizeArray(const QSize& size) { return json::array({size.width(), size.height()}); }

// An item's geometry is given only while its centre is inside the widget that shows it.
json visibleGeometry(const QWidget& shownIn, const QRect& local) {
    // In a viewport 200 high, a row 30 high at y = 180 has its centre at 194 and is given whole,
    // including the part that is cut off. At y = 190 the centre is 204 and the result is null. An
    // invalid rectangle, as for an item that is not laid out, also gives null.
    if (!local.isValid() || !shownIn.rect().contains(local.center())) return nullptr;
    return geometryOnScreen(shownIn, local);
}

json item(const QString& text, const QString& accessibleText, bool selected, json geometry) {
    // nlohmann::json makes an object of a braced list when each element is a pair that starts with
    // a string.
    return {{"text", utf8(text)},
            {"accessibleText", utf8(accessibleText)},
            {"selected", selected},
            {"geometry", std::move(geometry)}};
}

// Texts of one row's visible cells, joined by tabs; empty when every cell is empty.
QString joinedCells(const QStringList& cells) {
    // Empty cells keep their tab when another cell has text, so "A", "", "C" still shows C in the
    // third place. Without this test a row of three empty cells would give two tabs and pass for
    // text.
    for (const QString& cell : cells) {
        if (!cell.isEmpty()) return cells.join(u'\t');
    }
    return {};
}

std::vector<int> visibleColumns(const QAbstractItemView& view, const QAbstractItemModel& model) {
    // A list view shows a single column of its model, whatever the model's column count.
    if (const auto* list = qobject_cast<const QListView*>(&view)) return {list->modelColumn()};
    std::vector<int> columns;
    const auto* table = qobject_cast<const QTableView*>(&view);
    const auto* tree = qobject_cast<const QTreeView*>(&view);
    // Columns come in the model's order, even if the user has moved the header's sections. Views
    // that are neither tables nor trees count as showing every column.
    for (int column = 0; column < model.columnCount(view.rootIndex()); ++column) {
        if (table != nullptr && table->isColumnHidden(column)) continue;
        if (tree != nullptr && tree->isColumnHidden(column)) continue;
        columns.push_back(column);
    }
    return columns;
}

bool isRowHidden(const QAbstractItemView& view, int row, const QModelIndex& parent) {
    if (const auto* list = qobject_cast<const QListView*>(&view)) return list->isRowHidden(row);
    if (const auto* table = qobject_cast<const QTableView*>(&view)) return table->isRowHidden(row);
    // Only a tree needs the parent, since its row numbers start again at 0 under each one.
    if (const auto* tree = qobject_cast<const QTreeView*>(&view)) return tree->isRowHidden(row, parent);
    return false;
}

// One item per shown row (a tree's expanded rows depth first), its cells joined.
json viewItems(const QAbstractItemView& view) {
    json items = json::array();
    const QAbstractItemModel* model = view.model();
    if (model == nullptr) return items;
    const std::vector<int> columns = visibleColumns(view, *model);
    const QItemSelectionModel* selection = view.selectionModel();
    const auto* tree = qobject_cast<const QTreeView*>(&view);
    // A lambda can't name itself, so it is passed to itself as `self` in order to recurse.
    const auto addRows = [&](const auto& self, const QModelIndex& parent) -> void {
        for (int row = 0; row < model->rowCount(parent); ++row) {
            // Skipping a hidden row also skips the rows below it in a tree.
            if (isRowHidden(view, row, parent)) continue;
            QStringList texts;
            QStringList accessibleTexts;
            QRect rect;
            bool selected = false;
            for (const int column : columns) {
                const QModelIndex index = model->index(row, column, parent);
                if (!index.isValid()) continue;  // a tree's child may have fewer columns
                texts << index.data(Qt::DisplayRole).toString();
                accessibleTexts << index.data(Qt::AccessibleTextRole).toString();
                // The row's rectangle grows to enclose its visible cells. `visualRect` answers in
                // viewport coordinates, which is why the viewport and not the view is passed to
                // `visibleGeometry` below.
                rect |= view.visualRect(index);
                // One selected cell is enough for the row to count as selected.
                selected = selected || (selection != nullptr && selection->isSelected(index));
            }
            items.push_back(item(joinedCells(texts),
                                 joinedCells(accessibleTexts),
                                 selected,
                                 visibleGeometry(*view.viewport(), rect)));
            // A tree keeps the expanded state on column 0, so this index is made separately and
            // works even when that column is hidden.
            const QModelIndex first = model->index(row, 0, parent);
            if (tree != nullptr && tree->isExpanded(first)) self(self, first);
        }
    };
    addRows(addRows, view.rootIndex());
    return items;
}

json tabItems(const QTabBar& bar) {
    json items = json::array();
    for (int index = 0; index < bar.count(); ++index) {
        // Hidden tabs are left out, so a position in the result can differ from the tab's index in
        // the bar.
        if (!bar.isTabVisible(index)) continue;
        items.push_back(item(withoutMnemonic(bar.tabText(index)),
                             bar.accessibleTabName(index),
                             index == bar.currentIndex(),
                             visibleGeometry(bar, bar.tabRect(index))));
    }
    return items;
}

// A closed combo box shows none of its items, so they have a geometry only while it is open.
json comboItems(const QComboBox& combo) {
    json items = json::array();
    const QAbstractItemView* popup = combo.view();
    const bool open = popup != nullptr && popup->isVisible();
    for (int index = 0; index < combo.count(); ++index) {
        json geometry = nullptr;
        if (open) {
            const QModelIndex modelIndex =
                combo.model()->index(index, combo.modelColumn(), combo.rootModelIndex());
            // With the popup open, items scrolled out of its viewport still get null.
            geometry = visibleGeometry(*popup->viewport(), popup->visualRect(modelIndex));
        }
        items.push_back(item(combo.itemText(index),
                             combo.itemData(index, Qt::AccessibleTextRole).toString(),
                             index == combo.currentIndex(),
                             std::move(geometry)));
    }
    return items;
}

// The class-specific fields; null where the widget has no such thing.
struct Fields {
    // These fields appear in each widget entry, as null when unset. The two optional ones further
    // down are left out of the entry instead, so an empty `items` array means a container without
    // items and a missing one means a widget that is no container.
    json text = nullptr;
    json placeholder = nullptr;
    json checked = nullptr;
    json value = nullptr;
    json minimum = nullptr;
    json maximum = nullptr;
    std::optional<json> items;
    std::optional<json> textFormat;  // labels only: "plain" or "rich", as the text is drawn
};

// The widgets used here share these three getters by name but not through a common base class, and
// their number types differ, hence a template.
template <typename Ranged>
void setRange(Fields& fields, const Ranged& widget) {
    fields.value = widget.value();
    fields.minimum = widget.minimum();
    fields.maximum = widget.maximum();
}

Fields fieldsOf(const QWidget& widget) {
    Fields fields;
    // The first matching class wins, so derived classes must be tested before their bases:
    // QSpinBox and QDoubleSpinBox come ahead of QAbstractSpinBox, which would otherwise match them
    // and lose their range. A subclass of a listed class is treated like that class.
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        fields.text = utf8(label->text());
        fields.textFormat = Labels::drawsRichText(*label) ? "rich" : "plain";
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        fields.text = utf8(withoutMnemonic(button->text()));
        // Null means that the button can't be checked at all, which keeps a plain push button
        // apart from an unchecked check box.
        if (button->isCheckable()) fields.checked = button->isChecked();
    } else if (const auto* line = qobject_cast<const QLineEdit*>(&widget)) {
        fields.text = utf8(line->text());
        fields.placeholder = utf8(line->placeholderText());
    } else if (const auto* textEdit = qobject_cast<const QTextEdit*>(&widget)) {
        fields.text = utf8(textEdit->toPlainText());
        fields.placeholder = utf8(textEdit->placeholderText());
    } else if (const auto* plainEdit = qobject_cast<const QPlainTextEdit*>(&widget)) {
        fields.text = utf8(plainEdit->toPlainText());
        fields.placeholder = utf8(plainEdit->placeholderText());
    } else if (const auto* combo = qobject_cast<const QComboBox*>(&widget)) {
        fields.text = utf8(combo->currentText());
        fields.placeholder = utf8(combo->placeholderText());
        fields.items = comboItems(*combo);
    } else if (const auto* group = qobject_cast<const QGroupBox*>(&widget)) {
        fields.text = utf8(withoutMnemonic(group->title()));
        if (group->isCheckable()) fields.checked = group->isChecked();
    } else if (const auto* spin = qobject_cast<const QSpinBox*>(&widget)) {
        // The text includes the box's prefix and suffix while the value is the bare number, for
        // instance "5 px" and 5.
        fields.text = utf8(spin->text());
        setRange(fields, *spin);
    } else if (const auto* doubleSpin = qobject_cast<const QDoubleSpinBox*>(&widget)) {
        fields.text = utf8(doubleSpin->text());
        setRange(fields, *doubleSpin);
    } else if (const auto* otherSpin = qobject_cast<const QAbstractSpinBox*>(&widget)) {
        fields.text = utf8(otherSpin->text());
    } else if (const auto* slider = qobject_cast<const QAbstractSlider*>(&widget)) {
        // Scroll bars are sliders too, so they report their range here.
        setRange(fields, *slider);
    } else if (const auto* progress = qobject_cast<const QProgressBar*>(&widget)) {
        fields.text = utf8(progress->text());
        setRange(fields, *progress);
    } else if (const auto* tabs = qobject_cast<const QTabBar*>(&widget)) {
        fields.items = tabItems(*tabs);
    } else if (const auto* view = qobject_cast<const QAbstractItemView*>(&widget);
               view != nullptr && qobject_cast<const QHeaderView*>(view) == nullptr) {
        // A header is an item view by class but is ruled out above, so its sections are not listed
        // as items.
        fields.items = viewItems(*view);
    }
    return fields;
}

// Qt names some of its own inner widgets ("qt_scrollarea_viewport"); they say nothing.
bool hasOwnName(const QWidget& widget) {
    return !widget.objectName().isEmpty() && !widget.objectName().startsWith(QLatin1String("qt_"));
}

std::optional<json> widgetEntry(const QWidget& widget) {
    Fields fields = fieldsOf(widget);
    // The type is checked first because `get_ref` throws when the value is null instead of a
    // string. Both flags are worked out before the fields are moved into the entry.
    const bool hasText = fields.text.is_string() && !fields.text.get_ref<const std::string&>().empty();
    const bool hasItems = fields.items.has_value() && !fields.items->empty();
    // A tool tip, a placeholder or a value alone does not earn an entry. An unnamed widget that
    // only holds a layout gives none, while an unnamed button with the text "OK" does.
    if (!hasOwnName(widget) && !hasText && !hasItems && widget.accessibleName().isEmpty())
        return std::nullopt;
    // The JSON type sorts keys by name, so the order written here has no effect on the output, and
    // equal content gives equal text.
    json entry = {
        {"objectName", utf8(widget.objectName())},
        {"class", widget.metaObject()->className()},
        {"enabled", widget.isEnabled()},
        {"text", std::move(fields.text)},
        {"placeholder", std::move(fields.placeholder)},
        {"accessibleName", utf8(widget.accessibleName())},
        {"accessibleDescription", utf8(widget.accessibleDescription())},
        {"toolTip", utf8(widget.toolTip())},
        {"checked", std::move(fields.checked)},
        {"value", std::move(fields.value)},
        {"minimum", std::move(fields.minimum)},
        {"maximum", std::move(fields.maximum)},
        {"geometry", geometryOnScreen(widget, widget.rect())},
    };
    if (fields.items) entry["items"] = std::move(*fields.items);
    if (fields.textFormat) entry["textFormat"] = std::move(*fields.textFormat);
    return entry;
}

// Depth first; a child that is a window of its own is listed as a window instead.
void addDescendants(const QWidget& parent, json& entries) {
    for (const QObject* child : parent.children()) {
        const auto* widget = qobject_cast<const QWidget*>(child);
        // Children that are not widgets, such as layouts, fail the cast. A hidden widget can be
        // skipped with its whole branch, because nothing inside it is visible. A widget that is
        // covered or scrolled away still counts as visible to Qt.
        if (widget == nullptr || widget->isWindow() || !widget->isVisible()) continue;
        // The walk goes on into the children even when the widget itself gives no entry, otherwise
        // everything inside unnamed containers would be lost.
        if (auto entry = widgetEntry(*widget)) entries.push_back(std::move(*entry));
        // A spin box's or combo box's inner editor only repeats the box's own text.
        if (qobject_cast<const QAbstractSpinBox*>(widget) != nullptr) continue;
        if (qobject_cast<const QComboBox*>(widget) != nullptr) continue;
        addDescendants(*widget, entries);
    }
}

json actionEntry(const json& menuTitle, const QAction& action) {
    // The portable form of a shortcut, such as "Ctrl+S", does not change with the user's language
    // or platform. An action without a shortcut gives an empty string.
    return {{"menu", menuTitle},
            {"text", utf8(withoutMnemonic(action.text()))},
            {"shortcut", utf8(action.shortcut().toString(QKeySequence::PortableText))},
            {"enabled", action.isEnabled()},
            {"checked", action.isCheckable() ? json(action.isChecked()) : json(nullptr)}};
}

void addMenuActions(const QMenu& menu, json& entries) {
    const json title = utf8(withoutMnemonic(menu.title()));
    for (const QAction* action : menu.actions()) {
        if (action->isSeparator()) continue;
        if (const QMenu* submenu = action->menu()) {
            // The submenu's actions carry the submenu's own title, not the path to it: PDF under
            // File, Export is listed with the menu "Export". The action that opens the submenu
            // gets no entry itself.
            addMenuActions(*submenu, entries);
        } else {
            entries.push_back(actionEntry(title, *action));
        }
    }
}

json menuBarActions(std::span<QWidget* const> windows) {
    json entries = json::array();
    for (QWidget* window : windows) {
        const auto* mainWindow = qobject_cast<const QMainWindow*>(window);
        // `menuWidget` only looks, whereas `QMainWindow::menuBar` would create an empty menu bar
        // in a window that has none, and taking a snapshot must not change the window.
        const auto* bar =
            mainWindow != nullptr ? qobject_cast<const QMenuBar*>(mainWindow->menuWidget()) : nullptr;
        if (bar == nullptr) continue;
        for (const QAction* action : bar->actions()) {
            if (action->isSeparator()) continue;
            if (const QMenu* menu = action->menu()) {
                addMenuActions(*menu, entries);
            } else {
                // An action placed directly on the bar belongs to no menu, so its `menu` is null.
                entries.push_back(actionEntry(nullptr, *action));
            }
        }
    }
    return entries;
}

json focus() {
    const QWidget* widget = QApplication::focusWidget();
    // No widget has the focus, for instance, while another application is active.
    if (widget == nullptr) return nullptr;
    // An unnamed widget is given by its class name, so this value need not single out one widget.
    return widget->objectName().isEmpty() ? std::string(widget->metaObject()->className())
                                          : utf8(widget->objectName());
}

// One top-level window with its visible descendants that carry a name, a text or items.
json windowEntry(QWidget& window) {
    // A menu's window has no title of its own; its menu title says which menu is open.
    QString title = window.windowTitle();
    if (const auto* menu = qobject_cast<const QMenu*>(&window); menu != nullptr && title.isEmpty()) {
        title = withoutMnemonic(menu->title());
    }
    json widgets = json::array();
    addDescendants(window, widgets);
    // The native window ID is widened to 64 bits because its type differs between platforms.
    // Asking for it makes Qt create the native window if there is none yet.
    return {{"objectName", utf8(window.objectName())},
            {"class", window.metaObject()->className()},
            {"title", utf8(title)},
            {"active", window.isActiveWindow()},
            {"modal", window.isModal()},
            {"winId", static_cast<std::uint64_t>(window.winId())},
            {"geometry", geometryOnScreen(window, window.rect())},
            {"minimumSize", sizeArray(window.minimumSize())},
            {"widgets", std::move(widgets)}};
}
}  // namespace

// Menus, popups and dialogs are windows of their own and pass this test; tool tips do not.
// `UiDump` uses it to choose the windows it hands to `snapshot`.
bool isListedWindow(const QWidget& widget) {
    const Qt::WindowType type = widget.windowType();
    return widget.isWindow() && widget.isVisible() && type != Qt::ToolTip && type != Qt::Desktop;
}

json snapshot(std::span<QWidget* const> windowsBottomToTop, json model) {
    json windows = json::array();
    // The caller's order is kept, so the topmost window comes last in the array. The pointers are
    // followed without a test and must not be null.
    for (QWidget* listed : windowsBottomToTop) windows.push_back(windowEntry(*listed));
    return {{"windows", std::move(windows)},
            {"actions", menuBarActions(windowsBottomToTop)},
            {"focus", focus()},
            {"model", std::move(model)}};
}
}  // namespace mirovan::UiSnapshot
