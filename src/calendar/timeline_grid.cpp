/*
 * Builds the scrolling 24 hours for one day or a week, with the all-day chips and day heads above
 * them. The constructor makes the fixed widgets and ends in retranslate, which calls refresh;
 * refresh takes the days from the page model, adds columns up to their number and hands each its
 * input. In the week grid the columns, heads, all-day rows and head columns share one index per
 * day, so they are appended together. While usefulHour_ holds an hour, refreshes and viewport
 * resizes scroll back to it; scrolling by the person clears it. The week grid starts keeping an
 * hour only when scrollToUsefulHour is called from outside.
 */
#include "calendar/timeline_grid.h"

#include "app/app_model.h"
#include "app/localized.h"
#include "app/time_texts.h"
#include "app/view_kit/palette.h"
#include "app/view_kit/text_styles.h"
#include "calendar/calendar_math.h"
#include "calendar/calendar_page_model.h"
#include "calendar/timeline_card.h"
#include "calendar/timeline_column_view.h"
#include "calendar/timeline_scroll.h"
#include "items/row_style.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace tavlin {

namespace {

// Lengths grow with the person's text size: the application font against the usual 10-point desktop font.
double textScale() {
    // A font sized in pixels reports -1 points, which gives 1.0. Small fonts shrink nothing: 8
    // points stay at 1.0, while 13 points give 1.3.
    const double points = QApplication::font().pointSizeF();
    return points > 0 ? std::max(1.0, points / 10.0) : 1.0;
}

QColor kindColour(ItemKind kind) {
    switch (kind) {
        case ItemKind::note:
            return Palette::note();
        case ItemKind::reminder:
            return Palette::accent();
        case ItemKind::task:
            return Palette::event();
    }
    // Reached only by a value outside the cases above. With no default label, compilers can warn
    // when a kind is added and not handled here.
    return Palette::event();
}

QColor gridSecondary(const QPalette& palette, double opacity = 1.0) {
    QColor colour = RowStyle::color(ItemRow::Tint::secondary, palette);
    // Replaces whatever alpha the tint came with; the two are not multiplied.
    colour.setAlphaF(opacity);
    return colour;
}

// The page must not be null, as it is asked at once for the title and symbol. The action holds a
// QPointer instead, because the page may be gone by the time the menu's event loop runs it.
void addDayMenu(QMenu& menu, CalendarPageModel* page, const LocalDate& day) {
    const CalendarPageModel::DayMenuItem item = page->dayMenuItem(day);
    QPointer<CalendarPageModel> guard = page;
    menu.addAction(RowStyle::icon(item.symbol, gridSecondary(menu.palette())), item.title, [guard, day] {
        if (guard) guard->activateDayMenu(day);
    });
}

}  // namespace

// --- all-day chips -----------------------------------------------------------------------------------------

AllDayList::AllDayList(CalendarPageModel* page, bool compact, QWidget* parent)
    : QWidget(parent), page_(page), compact_(compact) {
    QFont font = textStyleFont(TextStyle::caption);
    // The chip height comes from this font, so it is settled before setItems computes the widget's
    // height.
    if (compact_) font.setPointSizeF(font.pointSizeF() * 0.9);
    setFont(font);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

int AllDayList::chipHeight() const {
    // Painting, hit testing and the list's total height all build on this value plus a gap of 2
    // pixels; a change to the gap has to be made in each of them.
    return QFontMetrics(font()).height() + 4;
}

void AllDayList::setItems(const std::vector<Occurrence>& items) {
    items_ = items;
    // Keeps one slot per item, since paintEvent indexes both lists alike, and drops the texts laid
    // out for the old items.
    titles_.assign(items_.size(), std::nullopt);
    // Named by its first titles; a long list is read by its chips' count.
    QStringList titles;
    for (size_t i = 0; i < items_.size() && i < 5; ++i) titles << items_[i].stored().title;
    setAccessibleName(titles.join(QStringLiteral(", ")));
    const int n = int(items_.size());
    // There is one gap fewer than chips: three chips 18 high take 3 * 18 + 2 * 2 = 58. Zero is
    // handled apart because the formula would give -2.
    setFixedHeight(n == 0 ? 0 : n * chipHeight() + (n - 1) * 2);
    update();
}

QSize AllDayList::sizeHint() const {
    // The height is the one setItems fixed, so the hint follows the number of chips.
    return QSize(60, height());
}

int AllDayList::indexAt(QPointF point) const {
    const int stride = chipHeight() + 2;
    const int index = int(point.y()) / stride;
    // With chips 18 high the stride is 20: y = 45 is 5 into chip 2 and hits it, y = 39 is 19 into
    // stride 1 and falls in the gap. The test for a negative y is needed because the division
    // rounds toward zero, so -5 would otherwise land on chip 0.
    if (point.y() < 0 || index >= int(items_.size()) || int(point.y()) % stride >= chipHeight()) return -1;
    return index;
}

void AllDayList::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int h = chipHeight();
    const QFontMetrics metrics(font());
    QFont struck = font();
    struck.setStrikeOut(true);
    const QColor text = palette().color(QPalette::Text);
    // Elided titles fit one width only, so a new width empties the slots and the loop below fills
    // those it paints.
    if (titlesWidth_ != width()) {
        titles_.assign(items_.size(), std::nullopt);
        titlesWidth_ = width();
    }
    // Only chips touching the exposed rectangle are painted. With a stride of 20 and a rectangle
    // from y = 45 to 90 the loop runs from chip 2 to chip 4, whose top at 80 is still inside.
    const int first = std::max(0, event->rect().top() / (h + 2));
    for (int i = first; i < int(items_.size()) && i * (h + 2) <= event->rect().bottom(); ++i) {
        const Occurrence& occurrence = items_[size_t(i)];
        const Item& item = occurrence.stored();
        const QRectF chip(0, i * (h + 2), width(), h);
        QColor fill = kindColour(item.kind);
        fill.setAlphaF(0.15);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(chip, 4, 4);
        double x = 6;
        if (item.rrule && !compact_) {
            const int side = metrics.height() - 2;
            painter.drawPixmap(
                QPointF(x, chip.top() + (h - side) / 2.0),
                RowStyle::pixmap(QStringLiteral("repeat"), side, gridSecondary(palette()), devicePixelRatioF()));
            // The title starts after the mark, and the elision below subtracts this x, so a
            // repeating entry gets less room and still keeps 6 pixels free on the right.
            x += side + 3;
        }
        const QFont& titleFont = occurrence.status() == ItemStatus::done ? struck : font();
        painter.setFont(titleFont);
        painter.setPen(text);
        // A reference into the cache: the text is elided and laid out on the first paint and
        // reused until the items or the width change.
        std::optional<QStaticText>& title = titles_[size_t(i)];
        if (!title) title = staticText(metrics.elidedText(item.title, Qt::ElideRight, width() - int(x) - 6), titleFont);
        painter.drawStaticText(QPointF(x, chip.top() + (h - title->size().height()) / 2.0), *title);
    }
}

void AllDayList::mouseReleaseEvent(QMouseEvent* event) {
    // The page is held weakly and may be gone, or may have no app model; the click then does
    // nothing.
    if (event->button() != Qt::LeftButton || !page_ || !page_->appModel()) return;
    const int index = indexAt(event->position());
    if (index >= 0) page_->appModel()->open(items_[size_t(index)], page_->openItem());
}

AllDayRow::AllDayRow(CalendarPageModel* page, bool compact, double maxHeight, QWidget* parent)
    : QWidget(parent), maxHeight_(maxHeight) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent because setWidget hands it to the scroll area, which then owns it and,
    // being resizable, stretches it to the viewport's width.
    list_ = new AllDayList(page, compact);
    scroll_->setWidget(list_);
    // One background fill, the viewport's, in the window colour the list used to fill over it.
    list_->setAutoFillBackground(false);
    scroll_->viewport()->setBackgroundRole(QPalette::Window);
    layout->addWidget(scroll_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void AllDayRow::setItems(const std::vector<Occurrence>& items) {
    list_->setItems(items);
    const int natural = list_->height();
    // scrolls() counts the list's items, so the list has to be filled before this line.
    scroll_->setVerticalScrollBarPolicy(scrolls() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // The cap applies only from four entries on: four chips 18 high need 78, so a cap of 68 cuts
    // and scrolls them while a cap of 80 leaves 78. Three entries keep their natural height even
    // above the cap.
    setFixedHeight(scrolls() ? std::min(natural, int(maxHeight_)) : natural);
    setVisible(count() > 0);
}

// --- week day heads ----------------------------------------------------------------------------------------

WeekDayHeader::WeekDayHeader(CalendarPageModel* page, QWidget* parent) : QWidget(parent), page_(page) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void WeekDayHeader::setDay(const LocalDate& day) {
    day_ = day;
    if (page_) {
        // Both texts depend on the language and calendar, so a change of either shows only once
        // setDay runs again, as it does through retranslate and refresh.
        const TextContext context = page_->textContext();
        setAccessibleName(skeletonText("EEEEdMMMM", day.startOfDay(context.calendar), context));
        weekday_ = skeletonText("EEE", day.startOfDay(context.calendar), context);
    }
    update();
}

QSize WeekDayHeader::sizeHint() const {
    QFont title = textStyleFont(TextStyle::title);
    // The factor 0.8 has to match the one in paintEvent. The vertical size policy is fixed, so
    // this hint becomes the real height and a larger number would be cut.
    title.setPointSizeF(title.pointSizeF() * 0.8);
    return QSize(40, QFontMetrics(textStyleFont(TextStyle::caption)).height() + QFontMetrics(title).height() + 2);
}

void WeekDayHeader::paintEvent(QPaintEvent*) {
    if (!page_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Calendar calendar = page_->calendar();
    // Today and the selection are asked for on each paint and not stored, so a plain update() is
    // enough to move the marks.
    const bool today = day_ == LocalDate::fromInstant(page_->now(), calendar);
    const bool selected = day_ == page_->selected();
    const QFont caption = textStyleFont(TextStyle::caption);
    QFont number = textStyleFont(TextStyle::title);
    number.setPointSizeF(number.pointSizeF() * 0.8);
    number.setBold(today);
    const int captionHeight = QFontMetrics(caption).height();
    painter.setFont(caption);
    painter.setPen(gridSecondary(palette()));
    painter.drawText(QRect(0, 0, width(), captionHeight), Qt::AlignCenter, weekday_);
    const QString day = QString::number(day_.day);
    const QFontMetrics metrics(number);
    // Centres the digits with 6 pixels on either side: in a head 100 wide, digits 18 wide give a
    // rectangle from 35 to 65.
    const QRectF numberRect((width() - metrics.horizontalAdvance(day) - 12) / 2.0, captionHeight,
                            metrics.horizontalAdvance(day) + 12, metrics.height());
    if (selected) {
        QColor fill = Palette::accent();
        fill.setAlphaF(0.15);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(numberRect, numberRect.height() / 2, numberRect.height() / 2);
    }
    painter.setFont(number);
    painter.setPen(today ? Palette::accent() : palette().color(QPalette::Text));
    painter.drawText(numberRect, Qt::AlignCenter, day);
}

void WeekDayHeader::mouseReleaseEvent(QMouseEvent* event) {
    // Qt delivers the release to the widget that was pressed, even outside it; the rectangle test
    // lets the person cancel by dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && page_) {
        page_->select(day_);
    }
}

void WeekDayHeader::contextMenuEvent(QContextMenuEvent* event) {
    if (!page_) return;
    QMenu menu(this);
    addDayMenu(menu, page_, day_);
    menu.exec(event->globalPos());
}

// A header column of the week grid, with its day-off hatching behind it.
class WeekHeadColumn : public QWidget {
public:
    using QWidget::QWidget;
    // A plain field that repaints nothing by itself: refresh sets it and then calls update().
    bool off = false;

protected:
    void paintEvent(QPaintEvent*) override {
        if (!off) return;
        QPainter painter(this);
        QColor colour = RowStyle::color(ItemRow::Tint::secondary, palette());
        colour.setAlphaF(0.18);
        paintHatch(painter, QRectF(rect()), colour);
    }
};

// The content of the timeline's scroll area: keeps the drag overlay over its whole rectangle.
class TimelineContent : public QWidget {
public:
    using QWidget::QWidget;
    // Null until the grid's constructor sets it, so earlier resizes pass it by. The overlay is in
    // no layout, which is why its geometry is set by hand.
    TimelineDragOverlay* overlay = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (overlay) overlay->setGeometry(rect());
    }
};

// --- the grid ----------------------------------------------------------------------------------------------

TimelineGrid::TimelineGrid(CalendarPageModel* page, bool week, QWidget* parent)
    : QWidget(parent), page_(page), week_(week) {
    const double scale = textScale();
    // Rounded so that hour lines fall on whole pixels: at a scale of 1.3 the day gets 67.6,
    // rounded to 68, and the week 57.2, rounded to 57.
    hourHeight_ = std::round((week ? 44 : 52) * scale);
    allDayHeight_ = std::round((week ? 68 : 80) * scale);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    header_ = new QWidget(this);
    headerLayout_ = new QHBoxLayout(header_);
    headerLayout_->setSpacing(week ? 2 : 8);
    if (week) {
        headerLayout_->setContentsMargins(6, 0, 6, 0);
        auto* spacer = new QWidget(header_);
        // Stands above the hour captions so that the first head begins over the first column. The
        // width is provisional, as retranslate replaces it, and the spacer must stay the header's
        // first item because retranslate finds it by index 0.
        spacer->setFixedSize(44, 1);
        headerLayout_->addWidget(spacer, 0, Qt::AlignTop);
    } else {
        headerLayout_->setContentsMargins(12, 6, 12, 6);
        offSymbol_ = new QLabel(header_);
        offSymbol_->setAccessibleName(QString());
        headerLayout_->addWidget(offSymbol_, 0, Qt::AlignTop);
        offBanner_ = new QLabel(header_);
        applyTextStyle(offBanner_, TextStyle::caption);
        headerLayout_->addWidget(offBanner_, 0, Qt::AlignTop);
        auto* row = new AllDayRow(page, false, allDayHeight_, header_);
        headerLayout_->addWidget(row, 1, Qt::AlignTop);
        allDayRows_.push_back(row);
    }
    layout->addWidget(header_);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    divider_ = line;
    layout->addWidget(divider_);

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new TimelineContent;
    content_ = content;
    columnsLayout_ = new QHBoxLayout(content_);
    // The top margin is where the line of 00:00 lies; keepUsefulHour reads it back from the
    // layout. The week's side margins and spacing equal the header's, which keeps heads and
    // columns in line.
    columnsLayout_->setContentsMargins(week ? 6 : 0, 10, week ? 6 : 8, 10);
    columnsLayout_->setSpacing(week ? 2 : 6);
    hours_ = new HourLabelsView(hourHeight_, content_);
    // The same height as ensureColumns gives the columns; if the two differed, the captions would
    // drift from the hour lines.
    hours_->setFixedHeight(int(std::ceil(24 * hourHeight_)));
    columnsLayout_->addWidget(hours_, 0, Qt::AlignTop);
    overlay_ = new TimelineDragOverlay(content_);
    content->overlay = overlay_;
    scroll_->setWidget(content_);
    // The content covers the viewport: paint the background once, the viewport's, in the window colour the content
    // used to fill over it.
    content_->setAutoFillBackground(false);
    scroll_->viewport()->setBackgroundRole(QPalette::Window);
    layout->addWidget(scroll_, 1);
    scroll_->viewport()->installEventFilter(this);
    // The person's own scrolling (wheel, keys, the bar) ends the keeping to the useful hour.
    connect(scroll_->verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] { usefulHour_.reset(); });
    // Comes last because it reaches refresh, which uses the header, the columns' layout, the
    // overlay and the scroll area made above.
    retranslate();
}

void TimelineGrid::retranslate() {
    if (!page_) return;
    hours_->retranslate(page_->calendar());
    if (week_) {
        // The captions' width can change with the language, so the header's spacer takes it too;
        // otherwise the heads would shift against their columns.
        hours_->setFixedWidth(hours_->minimumWidth());
        headerLayout_->itemAt(0)->widget()->setFixedWidth(hours_->minimumWidth());
    }
    if (offBanner_) offBanner_->setText(localized("Выходной"));
    if (offSymbol_) {
        // The symbol is as tall as the banner's line of text. Symbol and banner are created
        // together, so the banner exists here.
        const int side = QFontMetrics(offBanner_->font()).height();
        offSymbol_->setPixmap(
            RowStyle::pixmap(QStringLiteral("moon.zzz"), side, gridSecondary(palette()), devicePixelRatioF()));
    }
    refresh();
}

void TimelineGrid::ensureColumns(int count) {
    // Adds only what is missing, so refresh can call it each time and existing widgets are kept
    // and filled anew.
    while (int(columns_.size()) < count) {
        auto* column = new TimelineColumnView(page_, overlay_, content_);
        column->setFixedHeight(int(std::ceil(24 * hourHeight_)));
        column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        columnsLayout_->addWidget(column, 1, Qt::AlignTop);
        columns_.push_back(column);
        // The day grid needs none of this: its single all-day row was made in the constructor.
        if (week_) {
            auto* headColumn = new WeekHeadColumn(header_);
            auto* headLayout = new QVBoxLayout(headColumn);
            headLayout->setContentsMargins(0, 4, 0, 4);
            headLayout->setSpacing(4);
            auto* head = new WeekDayHeader(page_, headColumn);
            headLayout->addWidget(head);
            auto* row = new AllDayRow(page_, true, allDayHeight_, headColumn);
            headLayout->addWidget(row);
            // Takes up the spare height, so a head stays at the top when another day has more
            // all-day chips.
            headLayout->addStretch(1);
            headerLayout_->addWidget(headColumn, 1);
            heads_.push_back(head);
            allDayRows_.push_back(row);
            headColumns_.push_back(headColumn);
        }
    }
    // New columns are later children of the same content and would stack above the overlay, so it
    // is brought to the front again.
    overlay_->raise();
}

void TimelineGrid::refresh() {
    if (!page_) return;
    // The grid's own days whatever mode is current: it is also refreshed while the month is shown.
    const std::vector<LocalDate> days =
        week_ ? page_->visibleDays(CalendarMode::week) : std::vector<LocalDate>{page_->selected()};
    ensureColumns(int(days.size()));
    const int n = int(days.size());
    const std::optional<QString> inspected = page_->inspectedId();
    const Calendar calendar = page_->calendar();
    for (int i = 0; i < n; ++i) {
        const LocalDate& day = days[size_t(i)];
        TimelineColumnView::Setup setup;
        // Only the busy time that reaches into the day can cut its free gaps.
        const CalendarMath::DayBounds bounds = CalendarMath::bounds(day, calendar);
        std::vector<Interval> busy;
        for (const Interval& interval : page_->busy()) {
            // Touching is not reaching in: an interval from 22:00 to midnight is left out of the
            // next day, while one from 23:00 to 01:00 goes to both days, whole and not clipped.
            if (interval.start < bounds.end && interval.end > bounds.start) busy.push_back(interval);
        }
        setup.input = {day, {}, std::move(busy), page_->isOff(day), hourHeight_, week_};
        // A pointer and not a copy, so it is good only as long as the page keeps that list
        // unchanged.
        setup.items = &page_->itemsOn(day);
        // Day offsets from this column to the first and last shown: column 2 of 7 gets -2 and 4.
        // In the day timeline both are 0.
        setup.minDays = week_ ? -i : 0;
        setup.maxDays = week_ ? n - 1 - i : 0;
        columns_[size_t(i)]->setup(std::move(setup));
        columns_[size_t(i)]->setInspectedId(inspected);
        if (week_) {
            heads_[size_t(i)]->setDay(day);
            allDayRows_[size_t(i)]->setItems(page_->allDayOn(day));
            // The cast holds because ensureColumns puts nothing but WeekHeadColumn objects in this
            // list.
            auto* headColumn = static_cast<WeekHeadColumn*>(headColumns_[size_t(i)]);
            headColumn->off = page_->isOff(day);
            headColumn->update();
        }
    }
    if (!week_) {
        const LocalDate day = days.front();
        allDayRows_.front()->setItems(page_->allDayOn(day));
        const bool off = page_->isOff(day);
        offBanner_->setVisible(off);
        offSymbol_->setVisible(off);
        // With neither a day off nor an all-day entry the header would be an empty strip, so it
        // goes together with its divider.
        const bool showsHeader = off || !page_->allDayOn(day).empty();
        header_->setVisible(showsHeader);
        divider_->setVisible(showsHeader);
    }
    // Compared before shownDays_ is overwritten. The list starts empty, so the day timeline's
    // first refresh counts as a change and scrolls.
    const bool daysChanged = days != shownDays_;
    // Must be stored before scrolling, which reads it to learn whether today is shown and how many
    // columns count.
    shownDays_ = days;
    // The day timeline scrolls again when its day changes; the week grid only when first shown.
    if (daysChanged && !week_)
        scrollToUsefulHour();
    else
        keepUsefulHour();  // its cards may have changed
}

void TimelineGrid::scrollToUsefulHour() {
    if (!page_) return;
    const Calendar calendar = page_->calendar();
    const Instant now = page_->now();
    const LocalDate today = LocalDate::fromInstant(now, calendar);
    const bool showsToday = std::find(shownDays_.begin(), shownDays_.end(), today) != shownDays_.end();
    // At 14:35 this gives 13, and at 00:20 the maximum holds it at 0 instead of -1.
    usefulHour_ = showsToday ? std::max(0, int(calendar.components(now).hour) - 1) : 8;
    // Scrolls at once with what is known now. The delayed call that follows does nothing if the
    // person has scrolled in between, since usefulHour_ is empty then, and it is dropped if the
    // grid is destroyed.
    keepUsefulHour();
    // Once more after the layout settles.
    QTimer::singleShot(0, this, [this] { keepUsefulHour(); });
}

void TimelineGrid::keepUsefulHour() {
    if (!usefulHour_) return;
    TimelineScroll::Layout layout;
    layout.hourHeight = hourHeight_;
    layout.firstLine = columnsLayout_->contentsMargins().top();
    // Before the content is laid out the scroll bar's range says nothing yet.
    QScrollBar* bar = scroll_->verticalScrollBar();
    // Until the content has its full height maxTop keeps its default of -1, which topFor takes as
    // no bound.
    if (content_->height() >= int(24 * hourHeight_)) layout.maxTop = bar->maximum();
    std::vector<TimelineScroll::Span> cards;
    for (size_t i = 0; i < shownDays_.size() && i < columns_.size(); ++i) {
        // Frames are measured from the column's own top, so the first line's offset is added to
        // turn them into positions in the content, the measure topFor works in.
        const TimelineColumnModel& model = columns_[i]->model();
        for (const TimelineColumnModel::Block& block : model.blocks())
            cards.push_back({layout.firstLine + block.frame.top(), layout.firstLine + block.frame.bottom()});
        for (const TimelineColumnModel::Chip& chip : model.chips())
            cards.push_back({layout.firstLine + chip.frame.top(), layout.firstLine + chip.frame.bottom()});
    }
    // setValue does not emit actionTriggered, so this move is not mistaken for the person's own
    // and usefulHour_ stays set.
    bar->setValue(int(std::lround(TimelineScroll::topFor(*usefulHour_, layout, cards))));
}

void TimelineGrid::updateNowLine() {
    for (TimelineColumnView* column : columns_) column->updateNowLine();
}

void TimelineGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Keep the day heads exactly above their columns: the header follows the timeline's scroll bar.
    const int bar = scroll_->verticalScrollBar()->isVisible() ? scroll_->verticalScrollBar()->width() : 0;
    QMargins margins = headerLayout_->contentsMargins();
    // Starts from the fixed base, not from the current margin, so repeated resizes do not add up:
    // a bar 14 wide gives the week 20 each time.
    margins.setRight((week_ ? 6 : 12) + bar);
    headerLayout_->setContentsMargins(margins);
}

bool TimelineGrid::eventFilter(QObject* watched, QEvent* event) {
    // The viewport can change size while the grid does not, for example when the header grows or
    // the scroll bar appears, so resizeEvent alone would miss it.
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize) {
        keepUsefulHour();  // a new height: a new furthest scroll
        const int bar = scroll_->verticalScrollBar()->isVisible() ? scroll_->verticalScrollBar()->width() : 0;
        QMargins margins = headerLayout_->contentsMargins();
        margins.setRight((week_ ? 6 : 12) + bar);
        headerLayout_->setContentsMargins(margins);
    }
    // The event is only watched: returning true would keep the resize from the scroll area itself.
    return QWidget::eventFilter(watched, event);
}

}  // namespace tavlin
