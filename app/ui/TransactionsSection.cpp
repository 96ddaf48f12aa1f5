/*
 * Shows one file's transactions under a header with search, sorting and column headings, and lets
 * a line be edited in place. TransactionsList turns mouse and keyboard input into signals and
 * keeps no data of its own beyond the selected id; TransactionsSection answers them by changing
 * its selection or the model, or by passing search and sort requests on as signals. Changes come
 * together in refresh, which rereads the file, picks the lines, updates the header, syncs the
 * editor and sizes the list. The list never scrolls itself: a surrounding scroll area does, and
 * the header lives in another parent widget.
 */
#include "app/ui/TransactionsSection.h"

#include <QAccessible>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "app/model/AppModel.h"
#include "app/model/AppTexts.h"
#include "app/model/QtText.h"
#include "app/model/ReviewBlocks.h"
#include "app/model/ReviewRows.h"
#include "app/model/TxListModel.h"
#include "app/ui/FlowLayout.h"
#include "app/ui/Labels.h"
#include "app/ui/PanePicker.h"
#include "app/ui/ReviewWidgets.h"
#include "app/ui/Symbol.h"
#include "app/ui/TxListAccessible.h"
#include "app/ui/TxRowDelegate.h"

namespace mirovan {

namespace {
constexpr int searchWidth = 150;
constexpr int outlineRadius = 8;

/// Drawn at twice its size, so it stays sharp on a high-density screen.
QIcon sharpIcon(std::string_view name, const QColor& color, int size) {
    return QIcon(symbolPixmap(name, size, color, 2));
}

QColor dimmed(const QWidget& widget) { return Labels::secondaryColor(widget.palette()); }

/// A heading of the column headings line, hidden from accessibility.
QLabel* columnHeading(std::string_view title, int width, Qt::Alignment alignment, QWidget* parent) {
    auto* label = new QLabel(text(title), parent);
    label->setFont(Labels::scaledFont(label->font(), 0.85, QFont::DemiBold));
    Labels::makeSecondary(*label);
    label->setAlignment(alignment | Qt::AlignVCenter);
    label->setAccessibleName(QString());
    // A width of 0 leaves the label free: the description heading stretches, while page, amount
    // and balance get their widths later from applyWidths.
    if (width > 0) label->setFixedWidth(width);
    return label;
}

/// The search field's box: a faint rounded fill behind the symbol, the field and the clear button.
class SearchBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::WindowText);
        // The text colour at 7 percent opacity gives a faint tint that suits light and dark
        // palettes alike.
        fill.setAlphaF(0.07f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }
};

/// The section header: drawn over the window's background, so rows scrolling under it stay hidden.
class SectionHeader : public QWidget {
public:
    explicit SectionHeader(QWidget* parent) : QWidget(parent) {
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Window);
    }
};
}  // namespace

TransactionsList::TransactionsList(QWidget* parent) : QListView(parent) {
    // The static initialiser runs once per process, so creating more lists does not install the
    // accessibility factory again.
    static const bool installed = (QAccessible::installFactory(txListAccessible), true);
    (void)installed;
    setObjectName(QStringLiteral("detail.transactions"));
    setAccessibleName(text(AppTexts::transactionsListLabel));
    // refresh makes the list as tall as its rows, so there is nothing to scroll in here;
    // wheelEvent hands the wheel to the scroll area around it.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    // The selected line is tracked by transaction id in m_selectedTx and painted from the row
    // marks, not from Qt's selection model.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::StrongFocus);
    setAutoScroll(false);  // a new current line must not scroll the rows inside their own frame
}

// Brings the view's current line and the accessibility events in step with the section's
// selection. It needs the rows to be up to date, as ids are turned into positions here, which is
// why refresh calls it last.
void TransactionsList::followSelection(std::optional<std::int64_t> transactionID) {
    const auto* rows = qobject_cast<const TxListModel*>(model());
    if (rows == nullptr) return;
    const auto position = transactionID ? rows->position(*transactionID) : std::nullopt;
    if (position && currentIndex().row() != *position) {
        // The view tells assistive technology itself when its current line moves while it has the focus.
        selectionModel()->setCurrentIndex(rows->index(*position), QItemSelectionModel::NoUpdate);
    }
    // Comes after the current line is moved: sorting or searching can put the same transaction on
    // another row, and then the current line must follow although the selection did not change.
    if (transactionID == m_selectedTx) return;
    // Looked up in the present rows, so a formerly selected line that the search has since hidden
    // yields no position, and no removal is announced for it.
    const auto before = m_selectedTx ? rows->position(*m_selectedTx) : std::nullopt;
    m_selectedTx = transactionID;
    // m_selectedTx is already stored by now, so the selection stays right while no assistive
    // technology is listening.
    if (!QAccessible::isActive()) return;
    const auto announce = [this](std::optional<int> row, QAccessible::Event type) {
        if (!row) return;
        QAccessibleEvent event(this, type);
        event.setChild(*row);
        QAccessible::updateAccessibility(&event);
    };
    announce(before, QAccessible::SelectionRemove);
    announce(position, QAccessible::Selection);
}

// Gives nothing for a point outside the lines, so the mouse handlers that use it stay silent
// there.
std::optional<std::int64_t> TransactionsList::transactionAt(const QPoint& position) const {
    const QModelIndex index = indexAt(position);
    if (!index.isValid()) return std::nullopt;
    return index.data(TxListModel::transactionIDRole).toLongLong();
}

// QListView's own key handling is not called, so the arrows do not move the current line directly.
// They go to the section as -1 or +1, and the line moves when its refresh calls followSelection.
void TransactionsList::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
            emit arrowPressed(event->key() == Qt::Key_Up ? -1 : +1);
            event->accept();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            // The receiver writes its answer through the pointer before the emit returns, which
            // needs a direct connection. With no receiver, or no line to edit, it stays false and
            // the key goes on to the parent.
            bool handled = false;
            emit returnPressed(&handled);
            event->setAccepted(handled);
            return;
        }
        case Qt::Key_F10:
            if (event->modifiers() == Qt::ShiftModifier) {
                event->setAccepted(askMenuForSelection());
                return;
            }
            event->ignore();
            return;
        default: event->ignore();  // other keys belong to the scroll area and the window
    }
}

// Places the menu at the lower edge of the selected line, a quarter of the way in: a line starting
// at 0 and 800 wide gives x 200. It returns false if nothing is selected or the search hides the
// selected line, which leaves Shift+F10 unaccepted.
bool TransactionsList::askMenuForSelection() {
    const auto* rows = qobject_cast<const TxListModel*>(model());
    const auto position = rows != nullptr && m_selectedTx ? rows->position(*m_selectedTx) : std::nullopt;
    if (!position) return false;
    const QRect row = visualRect(rows->index(*position));
    emit contextMenuAsked(*m_selectedTx,
                          viewport()->mapToGlobal(QPoint(row.left() + row.width() / 4, row.bottom())));
    return true;
}

void TransactionsList::mousePressEvent(QMouseEvent* event) {
    // Every button takes the focus, but just the left one selects; a right click leaves the
    // selection alone and gets its menu from contextMenuEvent.
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton) return;
    if (const auto id = transactionAt(event->position().toPoint())) emit clicked(*id);
}

// Qt sends a normal press before the double click, so `clicked` has already gone out for the line
// by the time `doubleClicked` does.
void TransactionsList::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    if (const auto id = transactionAt(event->position().toPoint())) emit doubleClicked(*id);
}

void TransactionsList::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

// Press, move and release all bypass QListView, so dragging across the lines does not start a
// selection in the view.
void TransactionsList::mouseMoveEvent(QMouseEvent* event) { event->accept(); }

void TransactionsList::contextMenuEvent(QContextMenuEvent* event) {
    // The menu key names no point: the menu is the selected line's.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        askMenuForSelection();
        return;
    }
    // The menu is for the line under the pointer, which need not be the selected one.
    if (const auto id = transactionAt(event->pos())) emit contextMenuAsked(*id, event->globalPos());
}

void TransactionsList::wheelEvent(QWheelEvent* event) {
    // The search begins at the parent, since the list is itself a QAbstractScrollArea and would
    // otherwise find itself. The nearest such ancestor's scroll bar gets the event; without one,
    // the event is ignored and travels on as usual.
    for (QWidget* above = parentWidget(); above != nullptr; above = above->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(above)) {
            QCoreApplication::sendEvent(area->verticalScrollBar(), event);
            return;
        }
    }
    event->ignore();
}

void TransactionsList::paintEvent(QPaintEvent* event) {
    QListView::paintEvent(event);
    // Opened after the base class has painted the rows, so the outline lies on top of them. In a
    // scroll area the painter must be opened on the viewport, not on the widget.
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(
        QRectF(viewport()->rect()).adjusted(0.5, 0.5, -0.5, -0.5), outlineRadius, outlineRadius);
}

// The header is created under `headerHost` and not inside the section, so that it can be placed
// apart from the scrolling rows. m_spacer stands in its place at the top of the section's layout
// and keeps the room for it.
TransactionsSection::TransactionsSection(AppModel& model, QUuid id, QWidget& headerHost, QWidget* parent)
    : QWidget(parent),
      m_model(model),
      m_id(id),
      m_header(new SectionHeader(&headerHost)),
      m_spacer(new QWidget(this)),
      m_noTransactions(Labels::secondaryLabel(text(AppTexts::noTransactionsRead), this)),
      m_noMatch(Labels::secondaryLabel(QString(), this)),
      m_list(new TransactionsList(this)),
      m_rows(new TxListModel(this)),
      m_delegate(new TxRowDelegate(this)) {
    setObjectName(QStringLiteral("detail.transactionsSection"));
    // Reads the starting column widths from m_delegate, so the delegate must exist before this
    // call.
    buildHeader();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_spacer);
    for (QLabel* label : {m_noTransactions, m_noMatch}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setContentsMargins(0, 12, 0, 12);
        layout->addWidget(label);
    }
    layout->addWidget(m_list);
    m_list->setItemDelegate(m_delegate);
    m_list->setModel(m_rows);
    // makeEditor stays in the section because an editing row needs the model, the file's date
    // order and the means to close itself.
    m_delegate->setEditorMaker([this](QWidget* parent, std::int64_t tx) { return makeEditor(parent, tx); });

    connect(m_list, &TransactionsList::clicked, this, &TransactionsSection::select);
    connect(m_list, &TransactionsList::doubleClicked, this, [this](std::int64_t tx) {
        // Set without a refresh of its own, as edit refreshes right after and picks up both
        // changes.
        m_selection.selectedTx = tx;
        edit(tx);
    });
    connect(m_list, &TransactionsList::arrowPressed, this, [this](int delta) {
        // The copy shows whether the move had an effect: at a point where moveSelection leaves
        // things as they are, no refresh is spent.
        const auto before = m_selection;
        moveSelection(m_selection, m_rows->transactionIDs(), delta);
        if (m_selection != before) refresh();
    });
    connect(m_list, &TransactionsList::returnPressed, this, [this](bool* handled) {
        *handled = beginEditingSelection(m_selection);
        // Must be set before refresh, which passes it on to makeEditor: an editor opened by the
        // user may take the focus, one that merely reappears may not.
        m_editingStarted = *handled;
        if (*handled) refresh();
    });
    connect(m_list, &TransactionsList::editAsked, this, &TransactionsSection::edit);
    connect(m_list, &TransactionsList::undoEditAsked, this, &TransactionsSection::undoEdit);
    connect(m_list, &TransactionsList::contextMenuAsked, this, [this](std::int64_t tx, const QPoint& at) {
        QMenu* menu = makeContextMenu(tx, this);
        // popup returns at once, so the menu has to outlive this handler; it deletes itself when
        // closed.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(at);
    });
    connect(&m_model, &AppModel::searchFocusRequestChanged, this, [this] {
        m_searchField->setFocus(Qt::ShortcutFocusReason);
        m_searchField->selectAll();
    });
}

// The header's parent is `headerHost`, so Qt would not delete it together with the section.
TransactionsSection::~TransactionsSection() { delete m_header; }

// The header's controls may wrap, so its height depends on the width; the section's own width is
// used for both.
int TransactionsSection::headerHeight() const { return m_header->heightForWidth(width()); }

bool TransactionsSection::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_searchField && event->type() == QEvent::FocusIn) emit searchFocused();
    // The filter just watches: the event goes on to the field, which still needs it to take the
    // focus.
    return QWidget::eventFilter(watched, event);
}

void TransactionsSection::placeSpacer() { m_spacer->setFixedHeight(headerHeight()); }

void TransactionsSection::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The header's lines wrap with the width, so the room kept for it follows.
    placeSpacer();
}

// Creates the header's widgets and their connections once; texts, visibility and the chosen sort
// order are filled in by refresh. Search and sort input is not applied here but emitted, and takes
// effect when display is called with the new values.
void TransactionsSection::buildHeader() {
    auto* stack = new QVBoxLayout(m_header);
    stack->setContentsMargins(0, 6, 0, 0);
    stack->setSpacing(0);

    // The title and the controls share a line while they fit, the controls at its right end; in a
    // narrow pane the controls move onto a line of their own.
    auto* row = new FlowLayout(12, 6);
    auto* titleGroup = new QWidget(m_header);
    auto* controls = new QWidget(m_header);
    m_title = ReviewWidgets::headingLabel(QString(), titleGroup);
    m_shown = Labels::secondaryLabel(QString(), titleGroup);
    m_undoEdits = new QPushButton(controls);
    m_undoEdits->setObjectName(QStringLiteral("detail.undoEdits"));
    m_undoEdits->setFont(Labels::scaledFont(m_undoEdits->font(), 0.85));
    connect(m_undoEdits, &QPushButton::clicked, this, [this] {
        m_model.undoAllEdits(m_id);
        m_selection.editing.reset();
        // Delayed, since refresh may hide the very button whose click is being handled.
        scheduleRefresh();
    });

    auto* box = new SearchBox(controls);
    auto* boxLayout = new QHBoxLayout(box);
    boxLayout->setContentsMargins(8, 4, 8, 4);
    boxLayout->setSpacing(4);
    auto* glass = new QLabel(box);
    glass->setPixmap(sharpIcon("magnifyingglass", dimmed(*glass), 14).pixmap(14, 14));
    glass->setAccessibleName(QString());
    m_searchField = new QLineEdit(box);
    m_searchField->setObjectName(QStringLiteral("detail.search"));
    m_searchField->setFrame(false);
    m_searchField->setFixedWidth(searchWidth);
    m_searchField->setPlaceholderText(text(AppTexts::searchPlaceholder));
    m_searchField->setAccessibleName(text(AppTexts::searchTransactions));
    {
        QPalette palette = m_searchField->palette();
        // A transparent base lets the rounded fill of SearchBox show through the field.
        palette.setColor(QPalette::Base, Qt::transparent);
        m_searchField->setPalette(palette);
    }
    // textEdited reports typing but not setText, so the text written back by refresh does not
    // start another search.
    connect(m_searchField, &QLineEdit::textEdited, this, &TransactionsSection::searchEdited);
    m_searchField->installEventFilter(this);
    m_clear = new QToolButton(box);
    m_clear->setAutoRaise(true);
    m_clear->setIcon(sharpIcon("xmark.circle.fill", dimmed(*m_clear), 14));
    m_clear->setAccessibleName(text(AppTexts::clearSearch));
    m_clear->setToolTip(text(AppTexts::clearSearch));
    // Without a focus of its own, the button leaves the cursor in the search field when clicked.
    m_clear->setFocusPolicy(Qt::NoFocus);
    m_clear->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
    connect(m_clear, &QToolButton::clicked, this, [this] { emit searchEdited(QString()); });
    boxLayout->addWidget(glass);
    boxLayout->addWidget(m_searchField);
    boxLayout->addWidget(m_clear);

    m_sortPicker = new PanePicker(controls);
    m_sortPicker->setObjectName(QStringLiteral("detail.sort"));
    m_sortPicker->setAccessibleName(text(AppTexts::sortLabel));
    m_sortPicker->setToolTip(text(AppTexts::sortLabel));
    m_sortPicker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The entries follow the order of allCases, and the handler below uses the position as an
    // index into the same array, so the two must keep one order. The stored enum value is what
    // refresh searches for with findData.
    for (const TxSort sort : platform::allCases<TxSort>) {
        m_sortPicker->addItem(text(sortMenuLabel(sort)), static_cast<int>(sort));
    }
    // `activated` fires on the user's choice and not on setCurrentIndex, so refresh can set the
    // entry without emitting sortChosen.
    connect(m_sortPicker, &QComboBox::activated, this, [this](int position) {
        emit sortChosen(platform::allCases<TxSort>[static_cast<std::size_t>(position)]);
    });

    auto* titleLine = new QHBoxLayout(titleGroup);
    titleLine->setContentsMargins(0, 0, 0, 0);
    titleLine->setSpacing(12);
    titleLine->addWidget(m_title);
    titleLine->addWidget(m_shown);
    auto* controlsLine = new QHBoxLayout(controls);
    controlsLine->setContentsMargins(0, 0, 0, 0);
    controlsLine->setSpacing(12);
    controlsLine->addWidget(m_undoEdits);
    controlsLine->addWidget(box);
    controlsLine->addWidget(m_sortPicker);
    row->addWidget(titleGroup);
    row->addWidget(controls);
    row->setAlignment(controls, Qt::AlignRight);
    stack->addLayout(row);
    stack->addSpacing(6);

    auto* headings = new QHBoxLayout;
    headings->setContentsMargins(TxColumns::sideMargin, 0, TxColumns::sideMargin, 4);
    headings->setSpacing(TxColumns::gap);
    m_dateHeading = new QToolButton(m_header);
    m_dateHeading->setText(text(AppTexts::headingDate));
    m_dateHeading->setFont(Labels::scaledFont(m_dateHeading->font(), 0.85, QFont::DemiBold));
    Labels::makeSecondary(*m_dateHeading);
    m_dateHeading->setAutoRaise(true);
    m_dateHeading->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_dateHeading->setLayoutDirection(Qt::RightToLeft);  // the chevron after the word
    m_dateHeading->setIconSize(QSize(10, 10));
    m_dateHeading->setToolTip(text(AppTexts::sortByDate));
    m_dateHeading->setAccessibleName(text(AppTexts::sortByDate));
    m_dateHeading->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
    connect(m_dateHeading, &QToolButton::clicked, this, [this] { emit sortChosen(toggleDateSort(m_sort)); });
    // The heading button sits in a cell of the date column's width, with a stretch behind it, so
    // the word stays at the left and the clickable part is no wider than its content.
    auto* dateCell = new QWidget(m_header);
    m_dateCell = dateCell;
    auto* dateLayout = new QHBoxLayout(dateCell);
    dateLayout->setContentsMargins(0, 0, 0, 0);
    dateLayout->addWidget(m_dateHeading);
    dateLayout->addStretch(1);
    headings->addWidget(dateCell);
    headings->addWidget(columnHeading(AppTexts::headingDescription, 0, Qt::AlignLeft, m_header), 1);
    m_pageHeading = columnHeading(AppTexts::headingPage, 0, Qt::AlignRight, m_header);
    headings->addWidget(m_pageHeading);
    m_amountHeading = columnHeading(AppTexts::headingAmount, 0, Qt::AlignRight, m_header);
    headings->addWidget(m_amountHeading);
    m_balanceHeading = columnHeading(AppTexts::headingBalance, 0, Qt::AlignRight, m_header);
    headings->addWidget(m_balanceHeading);
    // Gives the headings a width before the first refresh has measured any amounts.
    applyWidths(m_delegate->widths());
    // A spacer item gets no layout spacing before it, so the gap is part of it.
    headings->addSpacing(TxColumns::gap + TxColumns::markWidth);
    stack->addLayout(headings);

    auto* divider = new QFrame(m_header);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    stack->addWidget(divider);
}

// The search text and the sort order belong to the caller; the section keeps copies, so that a
// refresh from a click or an edit draws the same view again.
void TransactionsSection::display(const std::string& search, TxSort sort, std::optional<std::int64_t> flash) {
    m_searchText = search;
    m_sort = sort;
    m_flash = flash;
    refresh();
}

void TransactionsSection::scheduleRefresh() {
    // After the click or key that asked for it has finished with its widget.
    if (m_refreshPending) return;
    // Several requests before the event loop runs again end in one queued refresh; refresh clears
    // the flag as it starts.
    m_refreshPending = true;
    QMetaObject::invokeMethod(this, &TransactionsSection::refresh, Qt::QueuedConnection);
}

// Rebuilds what is shown from the model, the search, the sort order and the selection. The order
// matters: the typed text is saved before setRows, the editor is synced to the new rows, the
// height is taken from the synced editor, and the selection is followed last.
void TransactionsSection::refresh() {
    m_refreshPending = false;
    // Replaced just when the model has the file with a result, so the last good copy stays on show
    // meanwhile.
    if (auto file = m_model.file(m_id); file && file->result) m_file = std::move(*file);
    if (!m_file.result) return;
    // The search texts and the cell widths are made once per result; each keystroke only picks lines.
    if (!m_lines || m_lines->sharedResult() != m_file.result) {
        m_lines = std::make_shared<const TxRowsIndex>(m_file.result);
        m_longestMoney = text(longestMoneyText(m_file.result->transactions));
    }
    applyWidths(TxColumns::widthsFor(m_list->font(), m_longestMoney));
    const ConversionResult& result = *m_file.result;
    const std::size_t total = result.transactions.size();

    std::vector<std::uint32_t> shown = m_lines->shown(m_searchText, m_sort);
    m_title->setText(text(transactionsTitle(total)));
    const auto shownText = shownCountText(shown.size(), total);
    m_shown->setText(text(shownText.value_or("")));
    m_shown->setVisible(shownText.has_value());
    const auto undoText = undoEditsTitle(m_file.edits.size());
    m_undoEdits->setText(text(undoText.value_or("")));
    m_undoEdits->setVisible(undoText.has_value());
    const QString searchText = QString::fromStdString(m_searchText);
    // Setting the same text again would send the cursor to the end while the user types in the
    // middle.
    if (m_searchField->text() != searchText) m_searchField->setText(searchText);
    m_clear->setVisible(!searchText.isEmpty());
    m_sortPicker->setCurrentIndex(m_sortPicker->findData(static_cast<int>(m_sort)));
    const auto chevron = dateHeaderChevron(m_sort);
    m_dateHeading->setIcon(chevron ? sharpIcon(*chevron, dimmed(*m_dateHeading), 10) : QIcon());
    const bool showPage = showsPageColumn(result);
    m_pageHeading->setVisible(showPage);

    const SectionContent content = sectionContent(total, shown.size());
    m_noTransactions->setVisible(content == SectionContent::noTransactions);
    m_noMatch->setVisible(content == SectionContent::noMatch);
    m_noMatch->setText(text(noMatchText(m_searchText)));
    m_list->setVisible(content == SectionContent::rows);

    TxRowMarks marks{.flash = m_flash, .selected = m_selection.selectedTx, .showPage = showPage};
    for (const auto& [transactionID, edit] : m_file.edits)
        marks.edited.insert(marks.edited.end(), transactionID);
    // The typed texts of an open editing row outlive a reset of the list.
    if (m_editor && m_editorID == m_selection.editing) m_restore = m_editor->typed();
    // `shown` and `marks` are moved from here, so the counts and texts that need them are worked
    // out above.
    const TxListModel::Change change = m_rows->setRows(m_lines, std::move(shown), std::move(marks));
    syncEditor(change == TxListModel::Change::reset);
    // This and the flag below hold for one refresh: an editor made later must start from the
    // transaction's own values and not grab the focus.
    m_restore.reset();
    m_editingStarted = false;

    placeSpacer();
    // As tall as its rows, the editing row's own height included: the list never scrolls.
    const int rowHeight = TxRowDelegate::rowHeight(m_list->font());
    int height = rowHeight * m_rows->rowCount();
    // The editing row is already counted once at normal height, so just the difference is added:
    // 100 rows of 24 with an editor of 60 give 2400 + 36 = 2436.
    if (m_editor) height += m_editor->sizeHint().height() - rowHeight;
    m_list->setFixedHeight(height);
    m_list->followSelection(m_selection.selectedTx);
}

// The delegate and the headings get the same widths in one place, which keeps the columns in line;
// amount and balance share the money width.
void TransactionsSection::applyWidths(const TxColumns::Widths& widths) {
    m_delegate->setWidths(widths);
    m_dateCell->setFixedWidth(widths.date);
    m_pageHeading->setFixedWidth(widths.page);
    m_amountHeading->setFixedWidth(widths.money);
    m_balanceHeading->setFixedWidth(widths.money);
}

// Makes the open editor match m_selection.editing. If the right editor is open and the rows were
// not reset, nothing happens; otherwise the old one is removed and, if the wanted line is shown, a
// new one is opened. A line hidden by the search loses its editor but stays marked as being
// edited, so the editor returns with the line.
void TransactionsSection::syncEditor(bool reset) {
    const auto& wanted = m_selection.editing;
    const auto position = wanted ? m_rows->position(*wanted) : std::nullopt;
    if (m_editor && !reset && m_editorID == wanted && position) return;
    if (m_editor) {
        // After a reset the view no longer ties the editor to a line, so closing it by index
        // applies just to the other case.
        if (!reset) {
            if (const auto old = m_editorID ? m_rows->position(*m_editorID) : std::nullopt) {
                m_list->closePersistentEditor(m_rows->index(*old));
            }
        }
        if (m_editor) {
            m_editor->hide();
            // Deletion waits for the event loop, so an editor whose own event is still being
            // handled is not destroyed under it.
            m_editor->deleteLater();
        }
        m_editor = nullptr;
        m_editorID.reset();
    }
    // Without an editing row every line is as tall as the first, which keeps laying out 40,000 lines quick.
    m_list->setUniformItemSizes(!position);
    if (!position) {
        m_delegate->setEditing(std::nullopt, 0);
        m_list->doItemsLayout();
        return;
    }
    m_editorID = wanted;
    m_list->openPersistentEditor(m_rows->index(*position));
    // openPersistentEditor has by now led to makeEditor, which sets m_editor; before that there is
    // no height to hand over. The layout below must come later still, so that it uses the new row
    // height.
    m_delegate->setEditing(wanted, m_editor ? m_editor->sizeHint().height() : 0);
    m_list->doItemsLayout();
}

QWidget* TransactionsSection::makeEditor(QWidget* parent, std::int64_t transactionID) {
    const auto position = m_rows->position(transactionID);
    // Without a shown line or a result there is no editor; m_editor then stays empty and
    // syncEditor passes a height of 0.
    if (!position || !m_file.result) return nullptr;
    const Transaction& tx = m_rows->transaction(*position);
    auto* row = new EditingRow(
        tx,
        m_file.result->mapping.dateOrder,
        [this, transactionID](const TxEdit& edit) {
            m_model.setEdit(m_id, transactionID, edit);
            endEditing();
        },
        [this] { endEditing(); },
        parent);
    // Three cases: an editor replaced after a reset gets its typed text back, one the user has
    // just asked for keeps its normal focus behaviour, and one that reappears with its line leaves
    // the focus alone.
    if (m_restore) {
        row->restore(*m_restore);
    } else if (!m_editingStarted) {
        row->setTakesFocusOnShow(false);  // shown again by the search: the focus stays where it is
    }
    m_editor = row;
    return row;
}

void TransactionsSection::endEditing() {
    m_selection.editing.reset();
    // Puts the focus on the list, so the arrow keys go on working from there. The refresh is
    // queued, because this runs inside a callback of the editor it will remove.
    m_list->setFocus(Qt::OtherFocusReason);
    scheduleRefresh();
}

// Drops the typed text without touching the model. Unlike endEditing it refreshes at once and
// leaves the focus where it is; with no editing under way it does nothing.
void TransactionsSection::closeEditorWithoutSaving() {
    if (!m_selection.editing) return;
    m_selection.editing.reset();
    refresh();
}

// Leaves m_selection.editing alone, so clicking another line does not close an open editor.
void TransactionsSection::select(std::int64_t transactionID) {
    m_selection.selectedTx = transactionID;
    refresh();
}

// Does not select the line: the double-click handler does that itself, while an edit begun from
// the context menu keeps the earlier selection.
void TransactionsSection::edit(std::int64_t transactionID) {
    m_selection.editing = transactionID;
    m_editingStarted = true;
    refresh();
}

void TransactionsSection::undoEdit(std::int64_t transactionID) {
    // Uses the same model call as saving, with a default-made TxEdit, and does not refresh the
    // section itself.
    m_model.setEdit(m_id, transactionID, TxEdit{});
}

QMenu* TransactionsSection::makeContextMenu(std::int64_t transactionID, QWidget* parent) {
    auto* menu = new QMenu(parent);
    connect(menu->addAction(text(AppTexts::editEllipsis)), &QAction::triggered, this, [this, transactionID] {
        edit(transactionID);
    });
    // Judged by the copy of the file taken at the last refresh, so undo is offered for lines that
    // had an edit at that time.
    if (m_file.edits.contains(transactionID)) {
        connect(menu->addAction(text(AppTexts::undoEdit)), &QAction::triggered, this, [this, transactionID] {
            undoEdit(transactionID);
        });
    }
    return menu;
}
}  // namespace mirovan
