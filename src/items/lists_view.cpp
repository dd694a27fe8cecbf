/*
 * Shows the lists section as a stack of two pages: the rows with their heading and buttons, and
 * the contents of an opened list. ListsPageModel holds the state; its signals rebuild the rows in
 * refresh, open the editor sheet or ask the delete question, while clicks, keys, drops and the
 * context menu call back into it. Row 0 is the all-notes row, so list i sits in row i + 1. Each
 * list row carries its index, used to find the list again, and its id, used to keep the current
 * row through a rebuild. The observations start when the view is shown, not in the constructor.
 */
#include "items/lists_view.h"

#include "app/localized.h"
#include "app/view_kit/palette.h"
#include "app/view_kit/question.h"
#include "app/view_kit/scrolling_page.h"
#include "app/view_kit/sheet_buttons.h"
#include "app/view_kit/text_styles.h"
#include "items/list_contents_view.h"
#include "items/list_editor_dialog.h"
#include "items/row_style.h"

#include <QApplication>
#include <QDropEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavlin {

namespace {

// The open count as a plain number; CountDelegate formats it for the locale.
constexpr int CountRole = Qt::UserRole + 1;
constexpr int ListIndexRole = Qt::UserRole + 2;  // -1 for the all-notes row
constexpr int ListIdRole = Qt::UserRole + 3;     // the list's id as text; none for the all-notes row

// The row label: symbol and title with the open count at the trailing end, in the secondary colour; at an
// accessibility text size the symbol, the title and the count stacked, 4 pixels apart.
class CountDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Draws either the stacked or the one-line layout. Both paint the item panel over the full row
    // first, so that the symbol, title and count lie on top of the selection fill.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QString count = QLocale().toString(index.data(CountRole).toLongLong());
        const QColor secondary = RowStyle::color(ItemRow::Tint::secondary, option.palette);
        if (RowStyle::isAccessibilityTextSize(option.font)) {
            QStyleOptionViewItem base = option;
            // Fills the copy with the index's own data and state, which the style needs to draw
            // the panel.
            initStyleOption(&base, index);
            const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
            style->drawPrimitive(QStyle::PE_PanelItemViewItem, &base, painter, option.widget);
            const QFontMetrics metrics(option.font);
            const int line = metrics.height();
            // The 6 pixels above and below are the 12 that sizeHint adds to the stacked height;
            // change them together.
            QRect at = option.rect.adjusted(8, 6, -8, -6);
            painter->save();
            const QIcon icon = qvariant_cast<QIcon>(index.data(Qt::DecorationRole));
            icon.paint(painter, QRect(at.left(), at.top(), line, line), Qt::AlignLeft | Qt::AlignVCenter);
            // Moves down past the line just drawn and the gap; the title and the count each get a
            // line of the same height.
            at.setTop(at.top() + line + stackSpacing);
            painter->setPen(option.palette.color(option.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                                       : QPalette::Text));
            painter->drawText(QRect(at.left(), at.top(), at.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                              metrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, at.width()));
            at.setTop(at.top() + line + stackSpacing);
            painter->setPen(secondary);
            painter->drawText(QRect(at.left(), at.top(), at.width(), line), Qt::AlignLeft | Qt::AlignVCenter, count);
            painter->restore();
            return;
        }
        // The selection and hover fill span the whole row, the count column included.
        QStyleOptionViewItem panel = option;
        initStyleOption(&panel, index);
        const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &panel, painter, option.widget);
        QStyleOptionViewItem base = option;
        // The 16 pixels are split evenly around the count. A count 20 pixels wide reserves 36; its
        // rectangle below is 28 wide and right-aligned, so the digits end 8 pixels before the
        // row's edge and start 8 pixels after the title's area.
        const int width = option.fontMetrics.horizontalAdvance(count) + 16;
        // Narrowing the rectangle makes the base class elide a long title before it reaches the
        // count.
        base.rect.setRight(option.rect.right() - width);
        QStyledItemDelegate::paint(painter, base, index);
        painter->save();
        painter->setPen(secondary);
        painter->drawText(QRect(option.rect.right() - width, option.rect.top(), width - 8, option.rect.height()),
                          Qt::AlignRight | Qt::AlignVCenter, count);
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        const int line = QFontMetrics(option.font).height();
        if (RowStyle::isAccessibilityTextSize(option.font)) {
            // The same sum that paint walks through: for a line of 30 pixels, 90 for three lines,
            // 8 for two gaps and 12 for the margins give 110.
            size.setHeight(3 * line + 2 * stackSpacing + 12);
        } else {
            // Keeps at least 8 pixels above and below the text, even where the style's own hint is
            // smaller.
            size.setHeight(std::max(size.height(), line + 16));
        }
        return size;
    }
    static constexpr int stackSpacing = 4;
};

}  // namespace

ListsListWidget::ListsListWidget(QWidget* parent) : QListWidget(parent) {
    // InternalMove supplies the dragging and the drop indicator; dropEvent replaces what happens
    // on release.
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameShape(QFrame::NoFrame);
}

void ListsListWidget::dropEvent(QDropEvent* event) {
    // The page model moves and renumbers; the rows are rebuilt from it, so Qt's own move is not taken.
    std::set<int> sources;
    for (QListWidgetItem* item : selectedItems()) {
        // The all-notes row carries -1 and is never a source.
        const int index = item->data(ListIndexRole).toInt();
        if (index >= 0) sources.insert(index);
    }
    // Used for a drop below the last row. count() includes the all-notes row, so count() - 1 is
    // the number of lists, which moveLists takes as the end.
    int destination = count() - 1;
    const QModelIndex target = indexAt(event->position().toPoint());
    if (target.isValid()) {
        // Converts a view row to a list index. For a list in row 3, a drop above it gives
        // destination 2 and a drop below it gives 3.
        destination = std::max(0, target.row() - 1);
        if (dropIndicatorPosition() == QAbstractItemView::BelowItem) ++destination;
    }
    // If the drag ended as a MoveAction, the view that started it would remove the dragged rows
    // itself.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    // Comes last because the signal can lead straight to refresh, which deletes the items read
    // above.
    if (!sources.empty()) Q_EMIT moved(sources, destination);
}

void ListsListWidget::keyPressEvent(QKeyEvent* event) {
    // Without a current row, or on the all-notes row, the index is -1 and the key goes to the base
    // class.
    const int index = currentItem() ? currentItem()->data(ListIndexRole).toInt() : -1;
    if (index >= 0 && (event->key() == Qt::Key_Delete || event->key() == Qt::Key_F2)) {
        if (event->key() == Qt::Key_Delete)
            Q_EMIT deleteRequested(index);
        else
            Q_EMIT renameRequested(index);
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

ListsView::ListsView(AppModel* model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      page_(new ListsPageModel(model, this)),
      stack_(new QStackedWidget(this)),
      listsPage_(new QWidget(this)),
      heading_(new QLabel(this)),
      newList_(new QToolButton(this)),
      newEntry_(model ? new NewEntryButton(*model, std::nullopt, this) : new QToolButton(this)),
      rows_(new ListsListWidget(this)),
      footer_(new QPushButton(this)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(stack_);

    // Inset by the page margin as Today, the inbox and a list's own page are.
    auto* layout = new QVBoxLayout(listsPage_);
    layout->setContentsMargins(ScrollingPage::pageMargin, 0, ScrollingPage::pageMargin, 0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(0, 8, 0, 0);
    heading_->setFont(textStyleFont(TextStyle::title));
    bar->addWidget(heading_, 1);
    ScrollingPage::addTitleGap(bar, this);
    // Drawn as the new-entry button beside it: framed, its symbol in the accent.
    newList_->setAutoRaise(false);
    newList_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->addWidget(newList_);
    bar->addWidget(newEntry_);
    layout->addLayout(bar);
    // The view does not take ownership of a delegate, so rows_ is passed as its parent to have it
    // deleted.
    rows_->setItemDelegate(new CountDelegate(rows_));
    rows_->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(rows_, 1);
    footer_->setFlat(true);
    footer_->setFont(textStyleFont(TextStyle::subheadline));
    layout->addSpacing(4);
    layout->addWidget(footer_, 0, Qt::AlignLeft);
    layout->addStretch(0);
    stack_->addWidget(listsPage_);

    connect(page_, &ListsPageModel::listsChanged, this, &ListsView::refresh);
    connect(page_, &ListsPageModel::countsChanged, this, &ListsView::refresh);
    connect(page_, &ListsPageModel::editingChanged, this, &ListsView::editListsChanged);
    connect(page_, &ListsPageModel::deletingChanged, this, [this] {
        // The signal also fires when the request is confirmed or cancelled; deleting() is empty
        // then and no question is asked.
        if (page_->deleting()) askDelete();
    });
    connect(rows_, &ListsListWidget::moved, page_, &ListsPageModel::moveLists);
    // Returns a copy, which stays valid when a delivery replaces the model's lists, and nothing
    // for an index out of range.
    const auto listAt = [this](int index) -> std::optional<TavlinList> {
        if (index < 0 || index >= static_cast<int>(page_->lists().size())) return std::nullopt;
        return page_->lists()[static_cast<size_t>(index)];
    };
    connect(rows_, &ListsListWidget::deleteRequested, this, [this, listAt](int index) {
        if (auto list = listAt(index)) page_->requestDelete(*list);
    });
    connect(rows_, &ListsListWidget::renameRequested, this, [this, listAt](int index) {
        if (auto list = listAt(index)) page_->startRename(*list);
    });
    connect(rows_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        const int index = item->data(ListIndexRole).toInt();
        // An empty destination opens the all-notes contents.
        if (index < 0) {
            open({});
        } else if (index < static_cast<int>(page_->lists().size())) {
            open({page_->lists()[static_cast<size_t>(index)]});
        }
    });
    // Forwards a click as an activation, so that both run the handler above.
    connect(rows_, &QListWidget::itemClicked, rows_, &QListWidget::itemActivated);
    connect(rows_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QListWidgetItem* item = rows_->itemAt(at);
        const int index = item ? item->data(ListIndexRole).toInt() : -1;
        // Empty space and the all-notes row have no menu.
        if (index < 0 || index >= static_cast<int>(page_->lists().size())) return;
        QMenu menu(this);
        fillMenu(menu, page_->lists()[static_cast<size_t>(index)]);
        // The position arrives in the viewport's coordinates, so the viewport does the mapping.
        // exec returns only after the menu closes, which lets the menu live on the stack.
        menu.exec(rows_->viewport()->mapToGlobal(at));
    });
    connect(newList_, &QToolButton::clicked, page_, &ListsPageModel::startNew);
    connect(footer_, &QPushButton::clicked, page_, &ListsPageModel::startNew);
    connect(&AppearanceState::shared(), &AppearanceState::changed, this, &ListsView::retranslate);
    retranslate();
    refresh();
}

void ListsView::fillMenu(QMenu& menu, const TavlinList& list) {
    const QColor tint = palette().color(QPalette::WindowText);
    QAction* rename = menu.addAction(RowStyle::icon(QStringLiteral("pencil"), tint), localized("Переименовать"));
    // The list is captured by value: the menu runs its own event loop, during which a delivery may
    // replace the lists that the reference points into.
    connect(rename, &QAction::triggered, this, [this, list] { page_->startRename(list); });
    QAction* remove =
        menu.addAction(RowStyle::icon(QStringLiteral("trash"), RowStyle::destructive()), localized("Удалить"));
    connect(remove, &QAction::triggered, this, [this, list] { page_->requestDelete(list); });
}

// Rebuilds all rows from the page model and then restores the current one. Rows are not updated in
// place, so no item pointer may be kept across a call.
void ListsView::refresh() {
    // The current row follows its list (or the all-notes row) through reorders and deletes, not its position.
    const QListWidgetItem* previous = rows_->currentItem();
    // The all-notes row has no id to search for, so it is remembered by this flag. Both values
    // must be read before clear, which deletes the item behind previous.
    const bool notesCurrent = previous && previous->data(ListIndexRole).toInt() < 0;
    const QString current = previous ? previous->data(ListIdRole).toString() : QString();
    rows_->clear();
    // The row symbols are drawn in the tint colour; titles of lists are shown as typed.
    auto* notes =
        new QListWidgetItem(RowStyle::icon(QStringLiteral("tray.full"), Palette::accent()), localized("Все заметки"));
    notes->setData(CountRole, page_->noteCount());
    notes->setData(ListIndexRole, -1);
    // Without the drag flag this row cannot be picked up.
    notes->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    rows_->addItem(notes);
    const auto& lists = page_->lists();
    for (size_t i = 0; i < lists.size(); ++i) {
        auto* row = new QListWidgetItem(RowStyle::icon(ListsPageModel::symbol(lists[i]), Palette::accent()),
                                        page_->title(lists[i]));
        row->setData(CountRole, QVariant::fromValue<qlonglong>(page_->count(lists[i].id)));
        row->setData(ListIndexRole, static_cast<int>(i));
        row->setData(ListIdRole, lists[i].id.toString());
        // The rows can be dragged but are not drop-enabled, so the indicator shows above or below
        // a row instead of on it.
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
        rows_->addItem(row);
    }
    if (notesCurrent) {
        rows_->setCurrentRow(0);
    } else if (!current.isEmpty()) {
        // Starts at 1 to skip the all-notes row. If the list has been deleted, nothing matches and
        // no row is made current here.
        for (int row = 1; row < rows_->count(); ++row) {
            if (rows_->item(row)->data(ListIdRole).toString() == current) rows_->setCurrentRow(row);
        }
    }
    footer_->setVisible(page_->showsCreateFooter());
}

void ListsView::editListsChanged() {
    // The signal also fires from editorClosed, when there is no target left to open a sheet for.
    if (!page_->editing()) return;
    if (editor_) editor_->deleteLater();
    editor_ = new ListEditorDialog(model_, *page_->editing(), this);
    // finished covers both accept and reject, so saving and cancelling clean up alike.
    // editorClosed comes first and makes the model emit editingChanged, which returns at the check
    // above. The dialog is emitting this signal, so it is deleted later and not on the spot.
    connect(editor_, &QDialog::finished, this, [this] {
        page_->editorClosed();
        editor_->deleteLater();
        editor_ = nullptr;
    });
    // open returns at once; the outcome arrives through finished.
    editor_->open();
}

void ListsView::askDelete() {
    // The callbacks hold a guarded pointer, so an answer that comes after the page model is
    // destroyed does nothing.
    QPointer<ListsPageModel> page = page_;
    ask(this, {.icon = QMessageBox::Warning,
               .title = localized("Удалить список?"),
               .message = localized("Записи из списка останутся, но будут без списка"),
               .choices = {{.title = localized("Удалить"),
                            .role = QMessageBox::DestructiveRole,
                            .action =
                                [page] {
                                    if (page) page->confirmDelete();
                                }},
                           {.title = localized("Отмена"),
                            .role = QMessageBox::RejectRole,
                            .isDefault = true,  // Return destroys nothing
                            .isEscape = true}},
               .dismissed = [page] {
                   if (page) page->cancelDelete();
               }});
}

// Builds a new contents page for each visit, for one list or, when the destination has none, for
// all notes. The earlier page is taken out of the stack first, because removeWidget neither
// deletes it nor happens by itself when contents_ is overwritten.
void ListsView::open(const ListDestination& destination) {
    if (contents_) {
        stack_->removeWidget(contents_);
        contents_->deleteLater();
    }
    auto* contentsModel =
        destination.list ? new ListContentsModel(model_, *destination.list) : new ListContentsModel(model_);
    contents_ = new ListContentsView(model_, contentsModel, this);
    // A window given earlier is handed on here, since each contents view is new and does not know
    // it.
    if (window_) contents_->followWindow(*window_);
    connect(contents_, &ListContentsView::backRequested, this, &ListsView::back);
    // The page has to be in the stack before it can be made current.
    stack_->addWidget(contents_);
    stack_->setCurrentWidget(contents_);
}

// Only switches pages; the contents view stays in the stack until the next open replaces it.
void ListsView::back() {
    stack_->setCurrentWidget(listsPage_);
}

// Sets whatever depends on the language or the accent. The icons are made again because their
// colour is drawn in, and refresh is called because the rows hold translated text and tinted
// symbols as well.
void ListsView::retranslate() {
    heading_->setText(localized("Списки"));
    newList_->setText(localized("Новый список"));
    newList_->setAccessibleName(localized("Новый список"));
    newList_->setIcon(RowStyle::icon(QStringLiteral("folder.badge.plus"), Palette::accent()));
    footer_->setText(localized("Создать список"));
    footer_->setIcon(RowStyle::icon(QStringLiteral("folder.badge.plus"), Palette::accent()));
    refresh();
}

void ListsView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) retranslate();
    QWidget::changeEvent(event);
}

void ListsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A view that is never shown observes nothing. Later shows call start again, which keeps the
    // observations that are already running.
    page_->start();
}

}  // namespace tavlin
