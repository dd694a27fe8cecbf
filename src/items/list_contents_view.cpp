/*
 * Lays out the title bar, section header, row list and empty state, and routes what the user does
 * with a row to the model. Hover buttons, the delete action and the context menu all end in model
 * calls; the view changes no items itself. The model answers through signals: itemsChanged
 * switches between list and empty state, and deletingSeriesChanged brings up the question. Texts
 * and tinted icons are made together in retranslate, which runs again when the language or the
 * appearance changes.
 */
#include "items/list_contents_view.h"

#include "app/localized.h"
#include "app/view_kit/palette.h"
#include "app/view_kit/question.h"
#include "app/view_kit/scrolling_page.h"
#include "app/view_kit/sheet_buttons.h"
#include "app/view_kit/text_styles.h"
#include "items/row_style.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavlin {

ListContentsView::ListContentsView(AppModel* app, ListContentsModel* model, QWidget* parent)
    : QWidget(parent),
      app_(app),
      model_(model),
      back_(new QToolButton(this)),
      title_(new QLabel(this)),
      newEntry_(app ? new NewEntryButton(*app, model->newEntryListId(), this) : new QToolButton(this)),
      header_(new QLabel(this)),
      list_(new ItemListView(model->rows(), this)),
      emptyState_(new QWidget(this)),
      emptySymbol_(new QLabel(emptyState_)),
      empty_(new QLabel(emptyState_)) {
    // The model lives as long as the view. Its destructor puts the shown items into the memory, so
    // destroying the view is also what keeps them for the next visit.
    model_->setParent(this);
    // Inset by the page margin as Today and the inbox are.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(ScrollingPage::pageMargin, 0, ScrollingPage::pageMargin, 0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(0, 8, 0, 0);
    back_->setAutoRaise(true);
    bar->addWidget(back_);
    // The title is typed by the user. Plain text stops QLabel from detecting markup in it and
    // rendering it as rich text.
    title_->setTextFormat(Qt::PlainText);
    title_->setWordWrap(true);
    title_->setFont(textStyleFont(TextStyle::title));
    bar->addWidget(title_, 1);
    ScrollingPage::addTitleGap(bar, this);
    bar->addWidget(newEntry_);
    layout->addLayout(bar);
    // The list's own section header over its rows: the list's title, wrapped, in the headline style.
    header_->setObjectName(QStringLiteral("sectionHeader"));
    header_->setTextFormat(Qt::PlainText);
    header_->setWordWrap(true);
    header_->setFont(textStyleFont(TextStyle::headline));
    header_->setContentsMargins(ItemRowGeometry::padding + 8, 6, 8, 2);
    layout->addWidget(header_);
    // The list and the empty state have the same stretch and refresh shows just one of them. A
    // hidden widget takes no room in the layout, so the visible one fills the page.
    layout->addWidget(list_, 1);
    // The empty state: the list symbol over the title, centred.
    auto* emptyLayout = new QVBoxLayout(emptyState_);
    emptyLayout->addStretch(1);
    emptySymbol_->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(emptySymbol_);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setTextFormat(Qt::PlainText);
    empty_->setWordWrap(true);
    empty_->setFont(textStyleFont(TextStyle::headline));
    emptyLayout->addWidget(empty_);
    emptyLayout->addStretch(1);
    layout->addWidget(emptyState_, 1);

    // The actions depend on the row: where doneAction gives nothing, only the delete button
    // remains. The ids set here are the strings the actionTriggered handler below compares with,
    // so both places must change together.
    list_->rowDelegate()->setHoverActions([this](int row) {
        std::vector<RowAction> actions;
        const Occurrence& occurrence = model_->rows()->entry(row).occurrence;
        if (auto done = ItemRow::doneAction(occurrence))
            actions.push_back({QStringLiteral("done"), done->title, done->symbol});
        actions.push_back({QStringLiteral("delete"), localized("Удалить"), QStringLiteral("trash"), true});
        return actions;
    });
    connect(list_->rowDelegate(), &ItemRowDelegate::actionTriggered, this, [this](int row, const QString& id) {
        // Taken as a copy before acting, because an action can lead to new rows and the entry may
        // then be replaced.
        const Item item = model_->rows()->entry(row).occurrence.item();
        if (id == QLatin1String("done")) model_->rows()->toggleDone(row);
        if (id == QLatin1String("delete")) model_->requestDelete(item);
    });
    list_->setDeleteAction([this](int row) { model_->requestDelete(model_->rows()->entry(row).occurrence.item()); });
    list_->setContextMenu([this](QMenu& menu, int row) {
        const Item item = model_->rows()->entry(row).occurrence.item();
        for (auto entry : ListContentsModel::menu(item)) {
            const QColor tint = entry == ListContentsModel::MenuEntry::remove ? RowStyle::destructive()
                                                                              : palette().color(QPalette::WindowText);
            QAction* action = menu.addAction(RowStyle::icon(ListContentsModel::menuSymbol(entry), tint),
                                             ListContentsModel::menuTitle(entry));
            // The item is captured instead of the row number, since rows can move while the menu
            // is open. If an item is inserted above row 2, that number stands for another item,
            // but the chosen action still reaches the one the menu was opened on.
            connect(action, &QAction::triggered, this, [this, entry, item] { model_->trigger(entry, item); });
        }
    });
    connect(back_, &QToolButton::clicked, this, &ListContentsView::backRequested);
    connect(&AppearanceState::shared(), &AppearanceState::changed, this, &ListContentsView::retranslate);
    connect(model_, &ListContentsModel::itemsChanged, this, &ListContentsView::refresh);
    // The signal comes both when a series starts waiting and when it is cleared; only the first
    // case asks. Without the check, confirming or cancelling would bring the question up again.
    connect(model_, &ListContentsModel::deletingSeriesChanged, this, [this] {
        if (model_->deletingSeries()) askDeleteSeries();
    });
    // The model may already hold remembered items, whose signal was emitted before the connections
    // above existed. The first state is therefore read directly.
    retranslate();
    refresh();
}

void ListContentsView::setBackVisible(bool visible) {
    back_->setVisible(visible);
}

void ListContentsView::followWindow(WindowContext& window) {
    model_->rows()->followWindow(window);
}

void ListContentsView::refresh() {
    list_->setVisible(!model_->isEmpty());
    emptyState_->setVisible(model_->isEmpty());
}

void ListContentsView::askDeleteSeries() {
    // The callbacks hold a guarded pointer and not `this`, so an answer that arrives after the
    // view and its model are gone does nothing.
    QPointer<ListContentsModel> model = model_;
    ask(this, {.icon = QMessageBox::Warning,
               .title = localized("Удалить все повторы?"),
               .choices = {{.title = localized("Удалить все повторы"),
                            .role = QMessageBox::DestructiveRole,
                            .action =
                                [model] {
                                    if (model) model->confirmDeleteSeries();
                                }},
                           {.title = localized("Отмена"),
                            .role = QMessageBox::RejectRole,
                            .isDefault = true,  // Return destroys nothing
                            .isEscape = true}},
               .dismissed = [model] {
                   // Clears the pending series, which would otherwise stay set in the model after
                   // the question has gone.
                   if (model) model->cancelDeleteSeries();
               }});
}

void ListContentsView::retranslate() {
    title_->setText(model_->title());
    const std::optional<QString> header = model_->header();
    header_->setText(header.value_or(QString()));
    // All notes have no header, and hiding the label also removes its margins from the layout.
    header_->setVisible(header.has_value());
    empty_->setText(model_->emptyText());
    back_->setToolTip(localized("Списки"));
    back_->setAccessibleName(localized("Списки"));
    back_->setIcon(RowStyle::icon(QStringLiteral("chevron.left"), palette().color(QPalette::WindowText)));
    // Drawn for the screen's pixel ratio, so the symbol stays sharp on high-density displays. The
    // colour is fixed in the pixmap, which is why a palette change has to make it again.
    emptySymbol_->setPixmap(RowStyle::pixmap(QStringLiteral("list.bullet"), 44,
                                             palette().color(QPalette::PlaceholderText), devicePixelRatioF()));
    empty_->setForegroundRole(QPalette::PlaceholderText);
}

void ListContentsView::changeEvent(QEvent* event) {
    // The icons carry palette colours, so a palette change needs the same work as a language
    // change.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) retranslate();
    QWidget::changeEvent(event);
}

void ListContentsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Observing begins when the view is shown, not when it is built; until a value arrives, the
    // rows are the remembered ones, if any. Qt also sends show events when a minimised window is
    // restored, so start can run repeatedly for the same view.
    model_->start();
}

void ListContentsView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
}

}  // namespace tavlin
