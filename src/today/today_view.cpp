/*
 * Lays out the today page once, in the constructor, and afterwards fills, shows and hides what is
 * there. Data comes from TodayPageModel: on its signals rebuild() turns the sections into rows and
 * sizes the lists, and retranslate() sets the texts. User actions go back as calls on the page
 * model, such as rescheduling an entry or dismissing the hint. Show and hide events switch the
 * page model's reading on and off, and the main window's first showing is held until the page has
 * settled.
 */
#include "today/today_view.h"

#include "app/app_model.h"
#include "app/localized.h"
#include "app/screen_registry.h"
#include "app/view_kit/palette.h"
#include "app/view_kit/scrolling_page.h"
#include "app/view_kit/sheet_buttons.h"
#include "app/view_kit/symbol_icons.h"
#include "app/view_kit/text_styles.h"
#include "items/item_list_view.h"
#include "today/day_note_field.h"
#include "today/today_page_model.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavlin {

namespace {

QLabel* sectionHeader(QWidget* parent) {
    auto* label = new QLabel(parent);
    applyTextStyle(label, TextStyle::headline);
    label->setContentsMargins(0, 8, 0, 0);
    return label;
}

// Keeps the section's order, so row n of a list stands for occurrence n. An empty section gives no
// rows, which later hides its list.
std::vector<ItemRowEntry> rowsOf(const std::vector<Occurrence>& occurrences, ItemRow::Detail detail) {
    std::vector<ItemRowEntry> rows;
    rows.reserve(occurrences.size());
    for (const Occurrence& occurrence : occurrences) rows.push_back(ItemRowEntry{occurrence, detail, {}});
    return rows;
}

}  // namespace

// The first retranslate() and rebuild() come last because they touch the labels, row models and
// lists made before them.
TodayView::TodayView(AppModel* model, WindowContext* window, Clock& clock, QWidget* parent)
    : QWidget(parent), model_(model), context_(window) {
    page_ = new TodayPageModel(model, clock, this);
    // The day is read from the view's making on, not from its first showing, and the window waits for it to show
    // first: its first frame has the rows. A view whose window is neither shown nor to be shown once the event
    // loop runs (a start in the background) stops reading until it is.
    page_->show();
    // If the page is already settled, nothing is held. Otherwise rebuild() ends the hold once it
    // settles, or the destructor does if that never happens.
    if (context_) context_->holdFirstShow(!page_->isSettled());
    QTimer::singleShot(0, this, [this] {
        // Asked from the event loop because a view made without a parent is its own window() until
        // someone places it. The `this->` is needed: the constructor's parameter `window` hides
        // QWidget::window().
        if (!this->window()->isVisible() && !(context_ && context_->isShowPending())) page_->hide();
    });

    QVBoxLayout* column = ScrollingPage::install(this, 8);
    column_ = column;
    QWidget* content = column->parentWidget();

    auto* header = new QHBoxLayout;
    title_ = new QLabel(content);
    applyTextStyle(title_, TextStyle::title);
    // A long date at a large text size wraps rather than making the page scroll sideways.
    title_->setWordWrap(true);
    header->addWidget(title_, 1);
    ScrollingPage::addTitleGap(header, this);
    if (model) header->addWidget(new NewEntryButton(*model, std::nullopt, content), 0, Qt::AlignVCenter);
    column->addLayout(header);

    banners_ = new QVBoxLayout;
    column->addLayout(banners_);
    ScreenRegistry::shared().addBanners(WindowSection::Kind::today, model, banners_, content);

    hint_ = new QFrame(content);
    auto* hintRow = new QHBoxLayout(hint_);
    hintRow->setSpacing(12);
    hintIcon_ = new QLabel(hint_);
    hintRow->addWidget(hintIcon_, 0, Qt::AlignTop);
    auto* hintTexts = new QVBoxLayout;
    hintTexts->setSpacing(2);
    hintTitle_ = new QLabel(hint_);
    QFont hintFont = textStyleFont(TextStyle::subheadline);
    hintFont.setWeight(QFont::DemiBold);
    hintTitle_->setFont(hintFont);
    hintTitle_->setWordWrap(true);
    hintText_ = new QLabel(hint_);
    applyTextStyle(hintText_, TextStyle::footnote);
    hintText_->setForegroundRole(QPalette::PlaceholderText);
    hintText_->setWordWrap(true);
    hintTexts->addWidget(hintTitle_);
    hintTexts->addWidget(hintText_);
    hintRow->addLayout(hintTexts, 1);
    hintClose_ = new QToolButton(hint_);
    hintClose_->setText(QStringLiteral("✕"));
    hintClose_->setAutoRaise(true);
    hintClose_->setMinimumSize(28, 28);
    hintRow->addWidget(hintClose_, 0, Qt::AlignTop);
    column->addWidget(hint_);
    connect(hintClose_, &QToolButton::clicked, page_, &TodayPageModel::dismissSignInHint);

    // Builds one section and writes its heading, row model and list through the references into
    // the members. Each call appends to the column, so the order of the three calls below is the
    // order on the page.
    const auto makeList = [&](QLabel*& header, ItemRowsModel*& rows, ItemListView*& list) {
        header = sectionHeader(content);
        column->addWidget(header);
        rows = new ItemRowsModel(model, this);
        if (window) {
            rows->setOpenItem(window->openItem());
            // Set once by hand because the signal reports only later changes. The row model is the
            // connection's context, so the connection ends with it.
            rows->setInspectedId(window->inspectedId());
            connect(window, &WindowContext::inspectedIdChanged, rows,
                    [rows, window] { rows->setInspectedId(window->inspectedId()); });
        }
        list = new ItemListView(rows, content);
        list->setFrameShape(QFrame::NoFrame);
        // No scroll bars: fitList() gives the list the height of all its rows, and the page around
        // it does the scrolling.
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // fitList() measures the first row and multiplies, which holds only while all rows are
        // equally high.
        list->setUniformItemSizes(true);
        column->addWidget(list);
    };
    makeList(overdueHeader_, overdueRows_, overdueList_);
    makeList(timedHeader_, timedRows_, timedList_);
    makeList(allDayHeader_, allDayRows_, allDayList_);

    // Overdue rows show "Перенести…" on every row and in the context menu; the other rows offer it on hover,
    // and every row reschedules with its context menu when it is open.
    const auto rescheduleAction = [this](ItemRowsModel* rows, int row) -> std::vector<RowAction> {
        if (!TodayPageModel::canReschedule(rows->entry(row).occurrence)) return {};
        return {RowAction{QStringLiteral("reschedule"), localized("Перенести…"), QStringLiteral("clock"), false, true}};
    };
    for (auto [rows, list] : {std::pair{overdueRows_, overdueList_}, std::pair{timedRows_, timedList_},
                              std::pair{allDayRows_, allDayList_}}) {
        // A lambda cannot capture a structured binding before C++20, hence the plain pointer.
        ItemRowsModel* r = rows;
        list->rowDelegate()->setHoverActions([r, rescheduleAction](int row) { return rescheduleAction(r, row); });
        connect(list->rowDelegate(), &ItemRowDelegate::actionTriggered, this, [this, r](int row, const QString& id) {
            if (id == QLatin1String("reschedule")) page_->reschedule(r->entry(row).occurrence);
        });
    }
    overdueList_->rowDelegate()->setActionsAlwaysShown(true);
    overdueList_->setContextMenu([this](QMenu& menu, int row) {
        // Copied when the menu is built: the rows may be replaced while it is open, and the row
        // number could then mean another entry.
        const Occurrence occurrence = overdueRows_->entry(row).occurrence;
        menu.addAction(SymbolIcons::icon(QStringLiteral("clock"), Palette::warn()), localized("Перенести…"), this,
                       [this, occurrence] { page_->reschedule(occurrence); });
    });

    emptyDay_ = new QLabel(content);
    emptyDay_->setContentsMargins(0, 8, 0, 8);
    emptyDay_->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(emptyDay_);

    noteHeader_ = sectionHeader(content);
    column->addWidget(noteHeader_);
    note_ = new DayNoteField(page_, content);
    column->addWidget(note_);
    column->addStretch(1);

    connect(page_, &TodayPageModel::sectionsChanged, this, &TodayView::rebuild);
    connect(page_, &TodayPageModel::dayChanged, this, &TodayView::retranslate);
    connect(page_, &TodayPageModel::signInHintChanged, this, &TodayView::rebuild);
    connect(&AppearanceState::shared(), &AppearanceState::changed, this, &TodayView::paintColours);
    paintColours();
    // Filters the whole application because the top-level window can change after construction;
    // eventFilter() compares with the current one.
    qApp->installEventFilter(this);
    retranslate();
    rebuild();
}

// A view destroyed before it settled would otherwise leave the window waiting to be shown.
// context_ is null here if the window went first.
TodayView::~TodayView() {
    qApp->removeEventFilter(this);
    if (context_) context_->holdFirstShow(false);
}

// Makes a list exactly as high as its rows: 3 rows of 40 pixels without a frame give 120. Has to
// run after setRows(), since it reads the row count.
void TodayView::fitList(ItemListView* list, bool shown) {
    const int count = list->model()->rowCount();
    // sizeHintForRow() gives -1 for a row that does not exist, so an empty list is not asked.
    const int row = count > 0 ? list->sizeHintForRow(0) : 0;
    list->setFixedHeight(count * row + 2 * list->frameWidth());
    list->setVisible(shown && count > 0);
}

void TodayView::paintColours() {
    // Overdue rows lie on the warning colour at 15 %.
    QColor warn = Palette::warn();
    warn.setAlphaF(0.15);
    QPalette overdue = overdueList_->viewport()->palette();
    overdue.setColor(QPalette::Base, warn);
    overdueList_->viewport()->setPalette(overdue);
    overdueList_->viewport()->setAutoFillBackground(true);
    hintIcon_->setPixmap(
        SymbolIcons::pixmap(QStringLiteral("person.crop.circle"), 24, Palette::accent(), devicePixelRatioF()));
}

void TodayView::rebuild() {
    const TodaySections& sections = page_->sections();
    // Overdue rows show the date as well, since they can come from earlier days; the other
    // sections belong to the day in the title.
    overdueRows_->setRows(rowsOf(sections.overdue, ItemRow::Detail::dateTime));
    timedRows_->setRows(rowsOf(sections.timed, ItemRow::Detail::time));
    allDayRows_->setRows(rowsOf(sections.allDay, ItemRow::Detail::time));
    // Until the day is read and the sign-in hint's state known, nothing below the title shows: the first frame
    // with content has everything in its final place.
    const bool settled = page_->isSettled();
    overdueHeader_->setVisible(settled && !sections.overdue.empty());
    timedHeader_->setVisible(settled && !sections.timed.empty());
    allDayHeader_->setVisible(settled && !sections.allDay.empty());
    fitList(overdueList_, settled);
    fitList(timedList_, settled);
    fitList(allDayList_, settled);
    emptyDay_->setVisible(settled && page_->showsEmptyDay());
    hint_->setVisible(settled && page_->showsSignInHint());
    noteHeader_->setVisible(settled);
    note_->setVisible(settled);
    // The next frame shows the sections in their places, not squeezed into the page's old height.
    if (isVisible()) ScrollingPage::layOutNow(column_);
    // Comes last: the window may show as soon as the hold ends, and the rows have to be in place
    // by then.
    if (settled && context_) context_->holdFirstShow(false);
}

void TodayView::retranslate() {
    title_->setText(page_->title());
    hintTitle_->setText(localized("Войдите, чтобы записи были на всех ваших устройствах"));
    hintText_->setText(localized("Без входа записи хранятся только на этом устройстве."));
    hintClose_->setAccessibleName(localized("Скрыть"));
    overdueHeader_->setText(localized("Не сделано"));
    timedHeader_->setText(localized("По времени"));
    allDayHeader_->setText(localized("В течение дня"));
    emptyDay_->setText(localized("На сегодня ничего не запланировано"));
    noteHeader_->setText(localized("Заметка дня"));
}

// The constructor has already called show() on the page model, so the first showing repeats it;
// later ones resume the reading that hideEvent() stopped.
void TodayView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    page_->show();
}

void TodayView::hideEvent(QHideEvent* event) {
    page_->hide();
    QWidget::hideEvent(event);
}

void TodayView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

// Only looks on: the base class returns false, so the event still reaches its receiver.
bool TodayView::eventFilter(QObject* watched, QEvent* event) {
    // The window becoming active re-checks the date, as the day watch does.
    if (event->type() == QEvent::WindowActivate && watched == window()) page_->advanceDay();
    return QWidget::eventFilter(watched, event);
}

}  // namespace tavlin
