/*
 * Builds the inbox screen's widgets and binds them to one InboxPageModel. Clicks, menu choices and
 * deletions call the page model; the widgets change when its itemsChanged or attachmentsChanged
 * signal leads to rebuild(), which replaces the rows and picks between list and empty state. Texts
 * and colours have their own passes, retranslate() and paintColours(), run on a language or
 * appearance change. The constructor creates the widgets first and runs the three passes last,
 * since they write to those widgets without checking them.
 */
#include "today/inbox_view.h"

#include "app/app_model.h"
#include "app/localized.h"
#include "app/screen_registry.h"
#include "app/view_kit/centred_text.h"
#include "app/view_kit/control_colors.h"
#include "app/view_kit/palette.h"
#include "app/view_kit/scrolling_page.h"
#include "app/view_kit/sheet_buttons.h"
#include "app/view_kit/symbol_icons.h"
#include "app/view_kit/text_styles.h"
#include "items/item_list_view.h"
#include "today/inbox_page_model.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavlin {

namespace {

// These ids tie the hover actions offered for a row to the handler of actionTriggered, which tells
// them apart by this text alone; an id it does not compare is ignored.
const QString doneId = QStringLiteral("done");
const QString deleteId = QStringLiteral("delete");

}  // namespace

InboxView::InboxView(AppModel* model, WindowContext* window, QWidget* parent) : QWidget(parent), model_(model) {
    page_ = new InboxPageModel(model, this);
    // Coming back to the inbox shows its rows at once; its streams then bring them up to date in place.
    if (window) page_->rememberIn(RecentItems::of(*window));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(ScrollingPage::pageMargin, 12, ScrollingPage::pageMargin, 12);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    title_ = new QLabel(this);
    applyTextStyle(title_, TextStyle::title);
    header->addWidget(title_, 1);
    ScrollingPage::addTitleGap(header, this);
    if (model) header->addWidget(new NewEntryButton(*model, std::nullopt, this), 0, Qt::AlignVCenter);
    column->addLayout(header);

    // The review button: icon, two lines of text, a chevron; the whole row takes the click.
    review_ = new QPushButton(this);
    review_->setFlat(true);
    review_->setCursor(Qt::PointingHandCursor);
    review_->setObjectName(QStringLiteral("inboxReviewButton"));
    auto* reviewRow = new QHBoxLayout(review_);
    reviewRow->setContentsMargins(12, 8, 12, 8);
    reviewRow->setSpacing(14);
    reviewIcon_ = new QLabel(review_);
    // A child label would otherwise be the widget under the pointer. Passing mouse events through
    // lets the button itself see the press anywhere on the row.
    reviewIcon_->setAttribute(Qt::WA_TransparentForMouseEvents);
    reviewRow->addWidget(reviewIcon_, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    reviewTitle_ = new QLabel(review_);
    applyTextStyle(reviewTitle_, TextStyle::headline);
    reviewText_ = new QLabel(review_);
    applyTextStyle(reviewText_, TextStyle::subheadline);
    reviewText_->setForegroundRole(QPalette::PlaceholderText);
    for (QLabel* label : {reviewTitle_, reviewText_}) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(label);
    }
    reviewRow->addLayout(texts, 1);
    reviewChevron_ = new QLabel(QStringLiteral("›"), review_);
    applyTextStyle(reviewChevron_, TextStyle::title);
    reviewChevron_->setForegroundRole(QPalette::PlaceholderText);
    reviewChevron_->setAttribute(Qt::WA_TransparentForMouseEvents);
    reviewRow->addWidget(reviewChevron_, 0, Qt::AlignVCenter);
    // QPushButton works out its size from its own text and icon, both empty here, and takes no
    // account of a layout set on it. Without this minimum the labels would be squeezed into the
    // height of an empty button.
    review_->setMinimumHeight(reviewRow->sizeHint().height());
    column->addWidget(review_);
    connect(review_, &QPushButton::clicked, page_, &InboxPageModel::requestReview);

    rows_ = new ItemRowsModel(model, this);
    if (window) {
        rows_->setOpenItem(window->openItem());
        // The signal connected below reports later changes only, so the current id is copied
        // first. With `this` as context the connection ends with the view.
        rows_->setInspectedId(window->inspectedId());
        connect(window, &WindowContext::inspectedIdChanged, this,
                [this, window] { rows_->setInspectedId(window->inspectedId()); });
    }
    list_ = new ItemListView(rows_, this);
    list_->setFrameShape(QFrame::NoFrame);
    column->addWidget(list_, 1);

    const auto itemOf = [this](int row) { return rows_->entry(row).occurrence.item(); };
    list_->rowDelegate()->setHoverActions([this](int row) {
        std::vector<RowAction> actions;
        if (const auto done = ItemRow::doneAction(rows_->entry(row).occurrence)) {
            actions.push_back(RowAction{doneId, done->title, done->symbol, false});
        }
        actions.push_back(RowAction{deleteId, localized("Удалить"), QStringLiteral("trash"), true});
        return actions;
    });
    connect(list_->rowDelegate(), &ItemRowDelegate::actionTriggered, this, [this, itemOf](int row, const QString& id) {
        if (id == doneId) page_->complete(itemOf(row));
        if (id == deleteId) page_->remove(itemOf(row));
    });
    list_->setContextMenu([this, itemOf](QMenu& menu, int row) {
        // The item is copied when the menu opens and the actions keep that copy. Rows can be
        // replaced while the menu is open: if a new entry on top moves row 2 to row 3, the choice
        // still reaches the entry the menu was opened on.
        const Item item = itemOf(row);
        menu.addAction(SymbolIcons::icon(QStringLiteral("checkmark.circle"), palette().color(QPalette::Text)),
                       localized("Сделано"), this, [this, item] { page_->complete(item); });
        menu.addAction(SymbolIcons::icon(QStringLiteral("trash"), Palette::alarm()), localized("Удалить"), this,
                       [this, item] { page_->remove(item); });
    });
    list_->setDeleteAction([this, itemOf](int row) { page_->remove(itemOf(row)); });

    // The empty state, centred where the list would be.
    empty_ = new QWidget(this);
    auto* emptyColumn = new QVBoxLayout(empty_);
    emptyColumn->setSpacing(8);
    // Spare height is shared 1 to 2 between this stretch and the last one: of 300 free pixels, 100
    // go above the block and 200 below, so it sits above the middle.
    emptyColumn->addStretch(1);
    emptyIcon_ = new QLabel(empty_);
    emptyIcon_->setAlignment(Qt::AlignCenter);
    emptyTitle_ = new QLabel(empty_);
    applyTextStyle(emptyTitle_, TextStyle::title);
    emptyTitle_->setAlignment(Qt::AlignCenter);
    emptyText_ = new QLabel(empty_);
    emptyText_->setWordWrap(true);
    emptyText_->setAlignment(Qt::AlignCenter);
    emptyText_->setForegroundRole(QPalette::PlaceholderText);
    emptyText_->setMaximumWidth(460);
    emptyColumn->addWidget(emptyIcon_);
    emptyColumn->addWidget(emptyTitle_);
    addCentredText(emptyColumn, emptyText_);
    emptyColumn->addStretch(2);
    column->addWidget(empty_, 1);

    connect(page_, &InboxPageModel::itemsChanged, this, &InboxView::rebuild);
    connect(page_, &InboxPageModel::attachmentsChanged, this, &InboxView::rebuild);
    connect(&AppearanceState::shared(), &AppearanceState::changed, this, &InboxView::paintColours);
    retranslate();
    paintColours();
    rebuild();
}

void InboxView::rebuild() {
    std::vector<ItemRowEntry> rows;
    rows.reserve(page_->items().size());
    for (const Item& item : page_->items()) {
        rows.push_back(ItemRowEntry{Occurrence(item), ItemRow::Detail::created, page_->attachmentKinds(item.id)});
    }
    rows_->setRows(std::move(rows));
    review_->setVisible(page_->showsReviewButton());
    reviewTitle_->setText(page_->reviewTitle());
    // The button's own text is empty and its title is a child label, so a screen reader needs this
    // name; it must change together with the title.
    review_->setAccessibleName(page_->reviewTitle());
    // Before the first list neither the rows' place nor the empty state shows anything.
    empty_->setVisible(page_->showsEmptyState());
    // The exact opposite of the empty state: both have stretch 1 in the column, so the one shown
    // takes the space below the review button.
    list_->setVisible(!page_->showsEmptyState());
}

void InboxView::retranslate() {
    title_->setText(localized("Входящие"));
    reviewTitle_->setText(page_->reviewTitle());
    reviewText_->setText(localized("По одной, решение в одно касание"));
    review_->setAccessibleName(page_->reviewTitle());
    emptyTitle_->setText(localized("Входящие пусты"));
    emptyText_->setText(localized(
        "Всё, что записали на бегу, появится здесь. Нажмите «+», чтобы записать мысль, — или наберите в терминале velmora add «…»"));
}

// Pixmaps and the style sheet hold fixed colours, unlike text drawn with a palette role, so they
// have to be made again on each appearance change.
void InboxView::paintColours() {
    const QColor accent = Palette::accent();
    reviewIcon_->setPixmap(SymbolIcons::pixmap(QStringLiteral("tray.full"), 28, accent, devicePixelRatioF()));
    emptyIcon_->setPixmap(SymbolIcons::pixmap(QStringLiteral("tray"), 48, palette().color(QPalette::PlaceholderText),
                                              devicePixelRatioF()));
    QColor fill = accent;
    fill.setAlphaF(0.10);
    // HexArgb writes the alpha into the colour; the default name() would drop it and paint the
    // button in the solid accent.
    review_->setStyleSheet(QStringLiteral("QPushButton#inboxReviewButton { background: %1; border: none; "
                                          "border-radius: 8px; text-align: left; }")
                               .arg(fill.name(QColor::HexArgb)));
    // The second line and the chevron in the secondary colour that reads on the tinted card (over the window).
    const QColor card = ControlColors::over(fill, palette().color(QPalette::Window));
    const QColor secondary = ControlColors::secondaryTextOn(card, palette());
    for (QLabel* label : {reviewText_, reviewChevron_}) {
        QPalette colours = label->palette();
        colours.setColor(QPalette::WindowText, secondary);
        label->setPalette(colours);
        // The constructor gave these labels the PlaceholderText role. They must be switched to
        // WindowText, or the colour just set would not be drawn.
        label->setForegroundRole(QPalette::WindowText);
    }
}

void InboxView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    page_->show();
}

void InboxView::hideEvent(QHideEvent* event) {
    page_->hide();
    QWidget::hideEvent(event);
}

void InboxView::changeEvent(QEvent* event) {
    // Qt sends LanguageChange when a translator is installed or removed; texts already set on the
    // labels do not follow it by themselves.
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

}  // namespace tavlin
