/*
 * Paints a month as a grid of day cells and, below it, lists the selected day's entries. Data
 * flows one way: refresh() pulls days, entries and texts from the page into cells_, captions_ and
 * entries_, layoutLines() fits titles to the current width, and painting, hit-testing and
 * accessibility read the result. Clicks and menu choices go back to the page; the selection is not
 * stored here. cells_ and entries_ run in parallel, so they have to be rebuilt together.
 */
#include "calendar/month_view.h"

#include "app/app_model.h"
#include "app/localized.h"
#include "app/time_texts.h"
#include "app/view_kit/control_colors.h"
#include "app/view_kit/palette.h"
#include "app/view_kit/text_styles.h"
#include "calendar/calendar_page_model.h"
#include "calendar/calendar_texts.h"
#include "calendar/timeline_card.h"
#include "items/item_list_view.h"
#include "items/item_rows_model.h"
#include "items/row_style.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace tavlin {

namespace {

// Side margin of the grid, left and right. kGap separates neighbouring cells in both directions
// and also lies between the captions and the first row.
constexpr double kInset = 8;
constexpr double kGap = 2;

// Tasks take the event colour. The return after the switch covers a value outside the listed
// kinds.
QColor dotColour(ItemKind kind) {
    switch (kind) {
        case ItemKind::note:
            return Palette::note();
        case ItemKind::reminder:
            return Palette::accent();
        case ItemKind::task:
            return Palette::event();
    }
    return Palette::event();
}

}  // namespace

// The scale follows the application font at construction and is not read again. pointSizeF() is -1
// for a font sized in pixels, hence the fallback to 1, and fonts under 10 points do not shrink the
// cells. At 13 points the scale is 1.3, so cells are round(70.2) = 70 high and the number's circle
// round(33.8) = 34 wide.
MonthGridView::MonthGridView(CalendarPageModel* page, QWidget* parent) : QWidget(parent), page_(page) {
    const double points = QApplication::font().pointSizeF();
    scale_ = points > 0 ? std::max(1.0, points / 10.0) : 1.0;
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setCursor(Qt::PointingHandCursor);
    // Has to happen before assistive technology first asks for this widget's interface, or Qt
    // would make and keep the plain one.
    PaintedElements::installAccessibility();
}

double MonthGridView::captionHeight() const {
    return QFontMetrics(textStyleFont(TextStyle::caption)).height() + 4;
}
double MonthGridView::cellHeight() const {
    return std::round(54 * scale_);
}
double MonthGridView::circleSide() const {
    return std::round(26 * scale_);
}

namespace {

QFont lineFont() {
    return textStyleFont(TextStyle::caption);
}
// A title line: a 5-point dot, 3 points of space, the title.
constexpr double kLineDot = 5;
// Distance from a line's left edge to its title, 5 + 3 = 8. layoutLines() measures with it and
// paintEvent() draws with it, so the two must keep sharing it.
constexpr double kLineIndent = kLineDot + 3;
constexpr double kLinePadding = 4;
// Below this many average characters of room a cell keeps its dots.
constexpr int kLeastTitleCharacters = 7;

}  // namespace

// Chooses titles or dots for the whole grid at once, from the first cell, since the cells share
// one size. In a grid 700 wide a column is (700 - 16 - 12) / 7 = 96, which leaves 96 - 8 - 8 = 80
// for a title; if an average character is 6 wide, 42 is needed and titles appear. At 400 the room
// is about 37, so the cells keep their dots.
void MonthGridView::layoutLines() {
    const QFontMetrics metrics(lineFont());
    const QRectF first = cellRect(0);
    const double room = first.width() - 2 * kLinePadding - kLineIndent;
    // The same offsets as in paintEvent(): 4 above the number, its circle, 2 below. A cell of 54
    // with a circle of 26 leaves 54 - 32 - 2 = 20, which holds one line of height 16.
    const double top = 4 + circleSide() + 2;
    const int fitting = int((first.height() - top - 2) / metrics.height());
    const bool titles = room >= kLeastTitleCharacters * metrics.averageCharWidth() && fitting > 0;
    for (size_t i = 0; i < cells_.size(); ++i) {
        Cell& cell = cells_[i];
        cell.lines.clear();
        cell.more = 0;
        // The old lines are already cleared at this point, so a grid that became too narrow falls
        // back to dots when painted.
        if (!titles || i >= entries_.size()) continue;
        const std::vector<Occurrence>& items = entries_[i];
        const int shown = std::min(int(items.size()), fitting);
        cell.more = int(items.size()) - shown;
        for (int k = 0; k < shown; ++k) {
            const Item& item = items[size_t(k)].item();
            double width = room;
            // Only the last shown line gives up room for the counter. With 5 entries and 2 fitting
            // lines, more is 3 and the second title is cut to leave space for " +3".
            if (k == shown - 1 && cell.more > 0) {
                width -= metrics.horizontalAdvance(QStringLiteral(" +%1").arg(cell.more));
            }
            const QString title = metrics.elidedText(item.title, Qt::ElideRight, int(std::max(0.0, width)));
            cell.lines.push_back({items[size_t(k)].stored().kind, title});
        }
    }
}

QSize MonthGridView::sizeHint() const {
    return QSize(400, heightForWidth(400));
}

// The width plays no part because the scale fixes the row height. Room is made for six weeks, each
// with one gap above it: at scale 1 that is 6 * 56 = 336 below the captions, exactly where
// cellRect() ends the sixth row.
int MonthGridView::heightForWidth(int) const {
    return int(std::ceil(captionHeight() + 6 * (cellHeight() + kGap)));
}

QRectF MonthGridView::cellRect(int index) const {
    const double columnWidth = (width() - 2 * kInset - 6 * kGap) / 7.0;
    const int row = index / 7, column = index % 7;
    return QRectF(kInset + column * (columnWidth + kGap), captionHeight() + kGap + row * (cellHeight() + kGap),
                  columnWidth, cellHeight());
}

// Searches the same rectangles that are painted, so a click and the picture agree.
std::optional<LocalDate> MonthGridView::dayAt(QPointF point) const {
    for (int i = 0; i < int(cells_.size()); ++i) {
        if (cellRect(i).contains(point)) return cells_[size_t(i)].day;
    }
    return std::nullopt;
}

// Rebuilds the grid from scratch; call it when the page's data, selection or texts change. Once
// the page is gone the old cells stay, and paintEvent() draws nothing.
void MonthGridView::refresh() {
    if (!page_) return;
    const std::vector<LocalDate> days = page_->visibleDays(CalendarMode::month);
    const TextContext context = page_->textContext();
    cells_.clear();
    captions_.clear();
    entries_.clear();
    for (size_t i = 0; i < days.size(); ++i) {
        const LocalDate& day = days[i];
        Cell cell;
        cell.day = day;
        // The month number alone is enough, as six weeks cannot reach the same month of another
        // year.
        cell.inMonth = day.month == page_->selected().month;
        const std::vector<Occurrence>& items = page_->itemsOn(day);
        cell.count = int(items.size());
        cell.accessibleName = skeletonText("EEEEdMMMM", day.startOfDay(context.calendar), context);
        cell.accessibleValue = monthCellEntriesValue(cell.count);
        // The dots stop at three, while count keeps the full number for the accessible value.
        for (size_t k = 0; k < items.size() && k < 3; ++k) cell.dots.push_back(items[k].stored().kind);
        // Kept as a copy so that a resize can lay the titles out again without going back to the
        // page.
        entries_.push_back(items);
        if (day == page_->selected()) {
            // The cells are painted: the grid reads as its selected cell (full date, then the number of entries).
            setAccessibleName(cell.accessibleName);
            setAccessibleDescription(cell.accessibleValue);
        }
        cells_.push_back(std::move(cell));
        // Taken from the first seven days, so the captions follow whichever weekday the page
        // starts with.
        if (i < 7) captions_ << skeletonText("EEE", day.startOfDay(context.calendar), context);
    }
    // The lines need cells_ and entries_ complete. Listeners are told last, so what they read back
    // is already the new data.
    layoutLines();
    updateGeometry();
    update();
    PaintedElements::notifyChanged(this);
}

// The texts were prepared by refresh(), but the selection is asked of the page at each call. The
// index must be in range, since at() throws otherwise; the accessible interface checks isValid()
// before it calls.
PaintedElements::Element MonthGridView::paintedElement(int index) const {
    const Cell& cell = cells_.at(size_t(index));
    Element element;
    element.role = QAccessible::Button;
    element.rect = cellRect(index).toAlignedRect();
    element.name = cell.accessibleName;
    element.value = cell.accessibleValue;
    element.selected = page_ && cell.day == page_->selected();
    return element;
}

// Ends in the same monthSelect() as a mouse click. The index is checked because the cells may have
// changed since the caller got it.
void MonthGridView::pressPainted(int index) {
    if (page_ && index >= 0 && index < int(cells_.size())) page_->monthSelect(cells_[size_t(index)].day);
}

void MonthGridView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutLines();
}

// Works from back to front: captions, separators, then for each cell the tint, the hatching,
// today's circle, the number and the entries. Another order would let a background cover the text.
void MonthGridView::paintEvent(QPaintEvent* event) {
    if (!page_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor secondaryText = RowStyle::color(ItemRow::Tint::secondary, palette());
    const QFont caption = textStyleFont(TextStyle::caption);
    painter.setFont(caption);
    painter.setPen(secondaryText);
    for (int i = 0; i < captions_.size(); ++i) {
        const QRectF cell = cellRect(i);
        painter.drawText(QRectF(cell.left(), 0, cell.width(), captionHeight()), Qt::AlignCenter, captions_[i]);
    }
    // Lines between neighbouring days, so that the titles of two days side by side never read as one line.
    if (!cells_.empty()) {
        // Smoothing is off just for the separators, so that lines of width 1 stay sharp; restore()
        // brings it back for the round shapes below.
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(ControlColors::outline(palette()), 1));
        const QRectF first = cellRect(0), last = cellRect(int(cells_.size()) - 1);
        for (int column = 1; column < 7; ++column) {
            // The middle of the gap, moved to a whole coordinate: a column that starts at 63.14
            // gives floor(62.14) = 62.
            const double x = std::floor(cellRect(column).left() - kGap / 2);
            painter.drawLine(QPointF(x, first.top()), QPointF(x, last.bottom()));
        }
        for (int row = 1; row * 7 < int(cells_.size()); ++row) {
            const double y = std::floor(cellRect(row * 7).top() - kGap / 2);
            painter.drawLine(QPointF(first.left(), y), QPointF(last.right(), y));
        }
        painter.restore();
    }
    const Calendar calendar = page_->calendar();
    // Worked out on each paint, so a repaint alone is enough to move the circle to a new day.
    const LocalDate today = LocalDate::fromInstant(page_->now(), calendar);
    QFont number = textStyleFont(TextStyle::callout);
    QFont bold = number;
    bold.setBold(true);
    const double circle = circleSide();
    const QFont titleFont = lineFont();
    const QFontMetrics titleMetrics(titleFont);
    for (int i = 0; i < int(cells_.size()); ++i) {
        const QRectF rect = cellRect(i);
        if (!rect.intersects(event->rect())) continue;
        const Cell& cell = cells_[size_t(i)];
        // Follows the colour behind the text, with the tint blended in on the selected day,
        // because the colour of "+N" is chosen against it.
        QColor ground = palette().color(QPalette::Window);
        if (cell.day == page_->selected()) {
            QColor tint = Palette::accent();
            tint.setAlphaF(0.1);
            ground = ControlColors::over(tint, ground);
            painter.setPen(Qt::NoPen);
            painter.setBrush(tint);
            painter.drawRoundedRect(rect, 8, 8);
        }
        if (page_->isOff(cell.day)) {
            QPainterPath clip;
            clip.addRoundedRect(rect, 8, 8);
            // The clip keeps the hatching inside the same rounded corners as the tint, and
            // restore() lifts it before the number is drawn.
            painter.save();
            painter.setClipPath(clip);
            QColor hatch = secondaryText;
            hatch.setAlphaF(0.25);
            paintHatch(painter, rect, hatch);
            painter.restore();
        }
        const QRectF numberRect(rect.center().x() - circle / 2, rect.top() + 4, circle, circle);
        const bool isToday = cell.day == today;
        if (isToday) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(Palette::accentFill());
            painter.drawEllipse(numberRect);
        }
        painter.setFont(isToday ? bold : number);
        // Today comes before the month test: its number is white on the filled circle even when
        // the day lies outside the month.
        painter.setPen(isToday ? QColor(Qt::white) : cell.inMonth ? palette().color(QPalette::Text) : secondaryText);
        painter.drawText(numberRect, Qt::AlignCenter, QString::number(cell.day.day));
        if (!cell.lines.empty()) {
            // The entries' titles, one a line, under the number; "+N" ends the last line for those left out.
            painter.setFont(titleFont);
            const double lineHeight = titleMetrics.height();
            double y = numberRect.bottom() + 2;
            const QColor text = cell.inMonth ? palette().color(QPalette::Text) : secondaryText;
            for (size_t k = 0; k < cell.lines.size(); ++k) {
                const Line& line = cell.lines[k];
                const QRectF row(rect.left() + kLinePadding, y, rect.width() - 2 * kLinePadding, lineHeight);
                painter.setPen(Qt::NoPen);
                painter.setBrush(dotColour(line.kind));
                painter.drawEllipse(QRectF(row.left(), row.center().y() - kLineDot / 2, kLineDot, kLineDot));
                painter.setPen(text);
                const QRectF textRect = row.adjusted(kLineIndent, 0, 0, 0);
                painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line.title);
                // The counter shares the title's rectangle, aligned right. layoutLines() has
                // already shortened this title by the counter's width, so the two do not overlap.
                if (k + 1 == cell.lines.size() && cell.more > 0) {
                    painter.setPen(ControlColors::secondaryTextOn(ground, palette()));
                    painter.drawText(textRect, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                                     QStringLiteral("+%1").arg(cell.more));
                }
                y += lineHeight;
            }
            continue;
        }
        // Up to three dots, 5 points wide, 2 apart, centred under the number.
        const double dotsWidth = cell.dots.empty() ? 0 : cell.dots.size() * 5 + (cell.dots.size() - 1) * 2;
        // Three dots take 3 * 5 + 2 * 2 = 19, so the first starts 9.5 left of the centre, and each
        // step of 7 is a dot and its gap. Without the separate empty case, size() - 1 would wrap
        // round on an unsigned zero.
        double x = rect.center().x() - dotsWidth / 2;
        const double y = numberRect.bottom() + 4;
        painter.setPen(Qt::NoPen);
        for (ItemKind kind : cell.dots) {
            painter.setBrush(dotColour(kind));
            painter.drawEllipse(QRectF(x, y, 5, 5));
            x += 7;
        }
    }
}

// The release decides: the day under the pointer at that moment is selected, wherever the press
// began.
void MonthGridView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !page_) return;
    if (const auto day = dayAt(event->position())) page_->monthSelect(*day);
}

void MonthGridView::contextMenuEvent(QContextMenuEvent* event) {
    if (!page_) return;
    const auto day = dayAt(event->pos());
    if (!day) return;
    const CalendarPageModel::DayMenuItem item = page_->dayMenuItem(*day);
    QMenu menu(this);
    // exec() runs its own event loop, in which the page may be destroyed or the cells rebuilt. The
    // action therefore holds a guarded pointer and its own copy of the day.
    QPointer<CalendarPageModel> page = page_;
    const LocalDate chosen = *day;
    menu.addAction(RowStyle::icon(item.symbol, RowStyle::color(ItemRow::Tint::secondary, palette())), item.title,
                   [page, chosen] {
                       if (page) page->activateDayMenu(chosen);
                   });
    menu.exec(event->globalPos());
}

// The empty line and the list sit one below the other, and refresh() shows one of them. A null
// page is accepted: the row model then gets no app model, and the button does nothing.
MonthView::MonthView(CalendarPageModel* page, QWidget* parent) : QWidget(parent), page_(page) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    grid_ = new MonthGridView(page, this);
    layout->addWidget(grid_);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 6, 12, 0);
    dayTitle_ = new QLabel(this);
    applyTextStyle(dayTitle_, TextStyle::headline);
    header->addWidget(dayTitle_);
    header->addStretch(1);
    openDay_ = new QPushButton(this);
    openDay_->setFlat(true);
    applyTextStyle(openDay_, TextStyle::subheadline);
    openDay_->setStyleSheet(QStringLiteral("color: %1;").arg(Palette::accent().name()));
    connect(openDay_, &QPushButton::clicked, this, [this] {
        if (page_) page_->openDay();
    });
    header->addWidget(openDay_);
    layout->addLayout(header);

    empty_ = new QLabel(this);
    empty_->setContentsMargins(12, 6, 12, 6);
    QPalette dim = empty_->palette();
    dim.setColor(QPalette::WindowText, RowStyle::color(ItemRow::Tint::secondary, palette()));
    empty_->setPalette(dim);
    layout->addWidget(empty_);

    rows_ = new ItemRowsModel(page ? page->appModel() : nullptr, this);
    if (page && page->window()) rows_->followWindow(*page->window());
    list_ = new ItemListView(rows_, this);
    list_->setFrameShape(QFrame::NoFrame);
    layout->addWidget(list_, 1);
}

// Brings the grid and the selected day's list up to date together. The fixed texts are set here
// and not in the constructor, so a refresh also renews them.
void MonthView::refresh() {
    if (!page_) return;
    grid_->refresh();
    const TextContext context = page_->textContext();
    dayTitle_->setText(skeletonText("EEEEdMMMM", page_->selected().startOfDay(context.calendar), context));
    openDay_->setText(localized("Открыть день"));
    empty_->setText(localized("Ничего не запланировано"));
    std::vector<ItemRowEntry> rows;
    for (const Occurrence& occurrence : page_->monthDayItems()) {
        rows.push_back({occurrence, ItemRow::Detail::time, {}});
    }
    // Visibility is settled before the rows are moved into the model, because a moved-from vector
    // says nothing reliable about its size.
    empty_->setVisible(rows.empty());
    list_->setVisible(!rows.empty());
    rows_->setRows(std::move(rows));
}

}  // namespace tavlin
