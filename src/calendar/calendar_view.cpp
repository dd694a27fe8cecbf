/*
 * Builds the calendar screen's bar, mode picker, banners and three stacked views, and ties them to
 * a page model that holds the state. Clicks and shortcuts only call the page; its signals then
 * come back to showMode, refresh or showDropDialog, which read the new state and redraw. Showing
 * and hiding the widget is passed on to the page, and timers keep today and the now line current.
 * The integer value of a CalendarMode serves as button id, stack index and name index alike, so
 * these orders must stay in step.
 */
#include "calendar/calendar_view.h"

#include "app/app_model.h"
#include "app/localized.h"
#include "app/screen_registry.h"
#include "app/view_kit/question.h"
#include "app/view_kit/scrolling_page.h"
#include "app/view_kit/segmented_control.h"
#include "app/view_kit/sheet_buttons.h"
#include "app/view_kit/text_styles.h"
#include "calendar/calendar_page_model.h"
#include "calendar/month_view.h"
#include "calendar/timeline_grid.h"
#include "items/row_style.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavlin {

// The page is created first, as a child of this widget, because the views and connections below
// take its pointer. Without a model there is no new entry button, so newEntry_ can be null.
CalendarView::CalendarView(AppModel* model, WindowContext* window, CalendarEnvironment environment, QSettings* settings,
                           Clock& clock, QWidget* parent)
    : QWidget(parent), page_(new CalendarPageModel(model, window, std::move(environment), settings, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Navigation, title, day menu and new entry.
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(ScrollingPage::pageMargin, 8, ScrollingPage::pageMargin, 0);
    bar->setSpacing(6);
    back_ = new QToolButton(this);
    today_ = new QToolButton(this);
    forward_ = new QToolButton(this);
    for (QToolButton* button : {back_, today_, forward_}) {
        button->setAutoRaise(true);
        bar->addWidget(button);
    }
    title_ = new QLabel(this);
    applyTextStyle(title_, TextStyle::title);
    title_->setTextFormat(Qt::PlainText);
    bar->addSpacing(8);
    bar->addWidget(title_, 1);
    ScrollingPage::addTitleGap(bar, this);
    dayMenu_ = new QToolButton(this);
    dayMenu_->setPopupMode(QToolButton::InstantPopup);
    dayMenu_->setAutoRaise(true);
    dayMenu_->setMenu(new QMenu(dayMenu_));
    // The menu is filled at each opening, since its heading and its entry depend on the day
    // selected at that moment.
    connect(dayMenu_->menu(), &QMenu::aboutToShow, this, &CalendarView::fillDayMenu);
    bar->addWidget(dayMenu_);
    if (model) {
        newEntry_ = new NewEntryButton(*model, std::nullopt, this);
        bar->addWidget(newEntry_);
    } else {
        newEntry_ = nullptr;
    }
    layout->addLayout(bar);

    // The mode picker: the segmented control of every form, three segments.
    auto* picker = new QHBoxLayout;
    picker->setContentsMargins(12, 8, 12, 8);
    picker->addStretch(1);
    modeControl_ = new SegmentedControl(this);
    modeControl_->setObjectName(QStringLiteral("calendarModes"));
    for (CalendarMode mode : {CalendarMode::day, CalendarMode::week, CalendarMode::month}) {
        // Segments start without text, which retranslate supplies; the id given here is what
        // idClicked and button(int) use later.
        modeControl_->addSegment(QString(), int(mode))->setMinimumWidth(90);
    }
    modes_ = modeControl_->group();
    picker->addWidget(modeControl_);
    picker->addStretch(1);
    layout->addLayout(picker);
    // idClicked comes from a user's click and not from setChecked, so showMode can check a button
    // without calling setMode again.
    connect(modes_, &QButtonGroup::idClicked, this, [this](int id) { page_->setMode(CalendarMode(id)); });

    banners_ = new QVBoxLayout;
    banners_->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(banners_);
    ScreenRegistry::shared().addBanners(WindowSection::Kind::calendar, model, banners_, this);

    stack_ = new QStackedWidget(this);
    day_ = new TimelineGrid(page_, false, stack_);
    week_ = new TimelineGrid(page_, true, stack_);
    month_ = new MonthView(page_, stack_);
    // The order of adding sets the stack indexes: day 0, week 1, month 2, as showMode expects from
    // int(mode).
    stack_->addWidget(day_);
    stack_->addWidget(week_);
    stack_->addWidget(month_);
    layout->addWidget(stack_, 1);

    connect(back_, &QToolButton::clicked, this, [this] { page_->step(-1); });
    connect(forward_, &QToolButton::clicked, this, [this] { page_->step(1); });
    connect(today_, &QToolButton::clicked, this, [this] { page_->goToday(); });
    auto* backKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Left), this);
    auto* forwardKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Right), this);
    auto* todayKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_T), this);
    // The keys work only while the focus is in this view or one of its children, so they leave
    // other parts of the window alone.
    for (QShortcut* key : {backKey, forwardKey, todayKey}) key->setContext(Qt::WidgetWithChildrenShortcut);
    connect(backKey, &QShortcut::activated, this, [this] { page_->step(-1); });
    connect(forwardKey, &QShortcut::activated, this, [this] { page_->step(1); });
    connect(todayKey, &QShortcut::activated, this, [this] { page_->goToday(); });

    connect(page_, &CalendarPageModel::modeChanged, this, &CalendarView::showMode);
    connect(page_, &CalendarPageModel::selectionChanged, this, &CalendarView::refresh);
    connect(page_, &CalendarPageModel::todayChanged, this, &CalendarView::refresh);
    connect(page_, &CalendarPageModel::itemsChanged, this, &CalendarView::refresh);
    connect(page_, &CalendarPageModel::daysOffChanged, this, &CalendarView::refresh);
    connect(page_, &CalendarPageModel::pendingDropChanged, this, &CalendarView::showDropDialog);
    if (window) connect(window, &WindowContext::inspectedIdChanged, this, &CalendarView::refresh);

    // The day roll-over, and the now line once a minute.
    dayWatch_ = clock.dayWatch();
    // Goes to the page rather than to the view: the redraw follows from todayChanged.
    connect(dayWatch_.get(), &ClockTimer::fired, page_, &CalendarPageModel::refreshToday);
    minute_ = clock.repeating(std::chrono::seconds(60));
    connect(minute_.get(), &ClockTimer::fired, this, [this] {
        day_->updateNowLine();
        week_->updateNowLine();
    });

    // Texts come first, as the widgets were created without them; showMode then checks the button
    // and picks the stack page for the page's starting mode. The view is not visible yet, so the
    // first scroll is left to showEvent.
    retranslate();
    showMode();
}

CalendarView::~CalendarView() = default;

// Sets every text this view owns, both at construction and after a language change, and ends in
// refresh because the title is text from the page as well. The arrow and menu buttons show icons
// only, so their words reach the user through tooltips and accessible names.
void CalendarView::retranslate() {
    back_->setText(localized("Назад"));
    back_->setToolTip(localized("Назад"));
    forward_->setText(localized("Вперёд"));
    forward_->setToolTip(localized("Вперёд"));
    const QColor tint = RowStyle::color(ItemRow::Tint::secondary, palette());
    back_->setIcon(RowStyle::icon(QStringLiteral("chevron.left"), tint));
    forward_->setIcon(RowStyle::icon(QStringLiteral("chevron.right"), tint));
    dayMenu_->setIcon(RowStyle::icon(QStringLiteral("ellipsis"), tint));
    dayMenu_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    back_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    forward_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    back_->setAccessibleName(localized("Назад"));
    forward_->setAccessibleName(localized("Вперёд"));
    today_->setText(localized("Сегодня"));
    dayMenu_->setText(localized("Меню дня"));
    dayMenu_->setToolTip(localized("Меню дня"));
    dayMenu_->setAccessibleName(localized("Меню дня"));
    const char* names[] = {"День", "Неделя", "Месяц"};
    // Looks buttons up by id, so names must follow the CalendarMode values: id 1 gets the week's
    // name.
    for (int i = 0; i < 3; ++i) modes_->button(i)->setText(localized(names[i]));
    modeControl_->setAccessibleName(localizedAs("Вид", "calendar"));
    day_->retranslate();
    week_->retranslate();
    refresh();
}

// Brings picker and stack in line with the page's mode. The week view is scrolled to a useful hour
// once in this widget's life, so a later return to it keeps the user's position. If the mode turns
// to week while the view is hidden, the flag stays false and showEvent does the scrolling.
void CalendarView::showMode() {
    const CalendarMode mode = page_->mode();
    modes_->button(int(mode))->setChecked(true);
    stack_->setCurrentIndex(int(mode));
    refresh();
    if (mode == CalendarMode::week && !scrolledWeek_ && isVisible()) {
        scrolledWeek_ = true;
        week_->scrollToUsefulHour();
    }
}

// Redraws only the view of the current mode. The other two may hold old content meanwhile, which
// is why showMode must call this after switching the stack.
void CalendarView::refresh() {
    title_->setText(page_->title());
    today_->setEnabled(page_->canGoToday());
    switch (page_->mode()) {
        case CalendarMode::day:
            day_->refresh();
            break;
        case CalendarMode::week:
            week_->refresh();
            break;
        case CalendarMode::month:
            month_->refresh();
            break;
    }
}

void CalendarView::fillDayMenu() {
    QMenu* menu = dayMenu_->menu();
    menu->clear();
    menu->addSection(page_->dayMenuHeading());
    // The day is copied into the action, so the entry acts on the day it was titled for even if
    // the selection moves before it is triggered.
    const LocalDate day = page_->selected();
    const CalendarPageModel::DayMenuItem item = page_->dayMenuItem(day);
    QPointer<CalendarPageModel> page = page_;
    menu->addAction(RowStyle::icon(item.symbol, RowStyle::color(ItemRow::Tint::secondary, palette())), item.title,
                    [page, day] {
                        if (page) page->activateDayMenu(day);
                    });
}

// Follows pendingDrop: no plan closes the dialog, a plan puts up a new one with the page's current
// texts and choices.
void CalendarView::showDropDialog() {
    if (!page_->pendingDrop()) {
        if (dropDialog_) dropDialog_->close();
        return;
    }
    // Replaces a dialog left from an earlier plan. Deletion waits for the event loop, so this can
    // run inside a call that came from that dialog.
    if (dropDialog_) dropDialog_->deleteLater();
    Question question{.title = page_->dropTitle(), .message = page_->dropMessage()};
    const std::vector<CalendarPageModel::DropChoice> choices = page_->dropChoices();
    const QPointer<CalendarPageModel> page = page_;
    // Each button carries its position in dropChoices, and choose takes that same index: with
    // three choices the last one calls choose(2). Reordering or skipping entries here would run
    // the wrong action. The cancel choice also goes through choose and is the one Escape stands
    // for.
    for (int i = 0; i < int(choices.size()); ++i) {
        const bool cancel = choices[size_t(i)].cancel;
        question.choices.push_back({.title = choices[size_t(i)].title,
                                    .role = cancel ? QMessageBox::RejectRole : QMessageBox::AcceptRole,
                                    .action =
                                        [page, i] {
                                            if (page) page->choose(i);
                                        },
                                    .isEscape = cancel});
    }
    // Closing it any other way writes nothing.
    question.dismissed = [page] {
        if (page) page->dismissDrop();
    };
    dropDialog_ = ask(this, std::move(question));
}

// Starts the page's observation, then checks the date, which may have changed while the view was
// hidden. Week mode scrolls here only if it has not done so before, while day mode scrolls at
// every showing.
void CalendarView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    page_->show();
    page_->refreshToday();
    if (page_->mode() == CalendarMode::week && !scrolledWeek_) {
        scrolledWeek_ = true;
        week_->scrollToUsefulHour();
    }
    if (page_->mode() == CalendarMode::day) day_->scrollToUsefulHour();
}

void CalendarView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    page_->hide();
}

// A language change reaches widgets as an event, so the texts set in code are written again here.
void CalendarView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

bool CalendarView::event(QEvent* event) {
    // The window became active again: the day may have changed meanwhile.
    if (event->type() == QEvent::WindowActivate) page_->refreshToday();
    return QWidget::event(event);
}

}  // namespace tavlin
