/*
 * Turns one day's occurrences and free gaps into rectangles for a column, and answers where an
 * instant lies and what a point hits. New data goes through setInput, which settles the day's
 * bounds, the gap intervals and the entries, then calls place; setWidth calls only place, reusing
 * what setInput stored. Within place the order matters: blocks and chips get their frames first,
 * widenBlocks then stretches the blocks, and gap labels come last because they must avoid the
 * final frames. Drawing and hit testing thus share the same stored geometry.
 */
#include "calendar/timeline_column_model.h"

#include "calendar/calendar_math.h"
#include "calendar/timeline_block.h"
#include "records/clock_time.h"
#include "scheduling/free_time.h"

#include <algorithm>
#include <cmath>

namespace tavlin {

std::vector<QLineF> Hatch::lines(QSizeF size) {
    std::vector<QLineF> result;
    const double w = size.width(), h = size.height();
    // Starting at -h makes the lines reach the top-left corner, since each runs h across while it
    // climbs h. For a 20 by 10 area the starts are -10, -2, 6 and 14.
    for (double x = -h; x < w; x += 8) result.emplace_back(QPointF(x, h), QPointF(x + h, 0));
    return result;
}

void TimelineColumnModel::setInput(Input input, const Calendar& calendar, Instant now) {
    // The items are taken out before the input is handed on, and this local keeps them alive while
    // the other overload reads them by reference.
    std::vector<Occurrence> items = std::move(input.items);
    setInput(std::move(input), items, calendar, now);
}

void TimelineColumnModel::setInput(Input input, const std::vector<Occurrence>& items, const Calendar& calendar,
                                   Instant now) {
    // The input, calendar, day start and plain-day flag must all be set before place runs, because
    // y reads them. `items` must not refer to this column's own input_.items, which is emptied
    // here before the layout.
    input_ = std::move(input);
    input_.items.clear();
    calendar_ = calendar;
    const CalendarMath::DayBounds bounds = CalendarMath::bounds(input_.day, calendar);
    dayStart_ = bounds.start;
    // The end bound already belongs to the next day, so the offset is compared one second before
    // it.
    plainDay_ = bounds.end - bounds.start == 86400.0 &&
                calendar.offsetFromUTC(bounds.start) == calendar.offsetFromUTC(bounds.end - 1.0);
    const LocalDate today = LocalDate::fromInstant(now, calendar);
    isToday_ = input_.day == today;
    gapIntervals_.clear();
    // Past days and days off keep the list empty, so place makes no gaps for them.
    if (!input_.isOff && input_.day >= today) {
        gapIntervals_ = FreeTime::freeGaps(input_.day, input_.busy, calendar, 3600.0, ProposalHours::standard(), now);
    }
    entries_ = TimelineEntry::layout(items, input_.day, calendar);
    place();
}

void TimelineColumnModel::setWidth(double width) {
    if (width == width_) return;
    width_ = width;
    place();
}

int TimelineColumnModel::maxColumns(double width, bool compact) {
    // At 300 points wide this gives 4 columns when compact and 3 otherwise; at 100 points both
    // quotients truncate to 1 and are raised to 2.
    return std::max(2, int(width / (compact ? 64.0 : 76.0)));
}

Instant TimelineColumnModel::tapStart(double y, double hourHeight, const LocalDate& day, const Calendar& calendar) {
    // With 52 points an hour, y = 130 is 2.5 hours, so slot 10, or 02:30. A point above the day
    // gives slot 0, one below it slot 95 (23:45).
    const int slot = std::clamp(int(std::floor(y / hourHeight * 4)), 0, 95);
    return ClockTime(slot / 4, (slot % 4) * 15).on(day, calendar);
}

double TimelineColumnModel::y(Instant instant) const {
    if (plainDay_) {
        // The clock face of a day without a change: whole seconds since its start.
        const double seconds = std::clamp(std::floor(instant - dayStart_), 0.0, 86400.0);
        // At 52 points an hour, 09:30 is 34200 seconds, or 9.5 hours, and lands at 494.
        return seconds / 3600.0 * input_.hourHeight;
    }
    return CalendarMath::timelineHours(instant, input_.day, calendar_) * input_.hourHeight;
}

std::optional<double> TimelineColumnModel::nowY(Instant now) const {
    // The date is worked out afresh rather than read from isToday_, which keeps the answer from
    // the last setInput and would be stale after midnight.
    if (LocalDate::fromInstant(now, calendar_) != input_.day) return std::nullopt;
    return y(now);
}

std::optional<QPointF> TimelineColumnModel::freeLabelPlace(const QRectF& outline, double height, double width) const {
    std::vector<QRectF> cards;
    for (const Block& block : blocks_) cards.push_back(block.frame);
    for (const Chip& chip : chips_) cards.push_back(chip.frame);
    // Candidates from the top down: the gap's own top, then just below each card.
    std::vector<double> tops{outline.top() + 3};
    for (const QRectF& card : cards) {
        if (card.bottom() > outline.top() && card.bottom() < outline.bottom()) tops.push_back(card.bottom() + 3);
    }
    std::sort(tops.begin(), tops.end());
    for (const double top : tops) {
        const QRectF label(4, top, width, height);
        // The candidates are sorted, so once one runs past the bottom the later ones do too.
        if (label.bottom() > outline.bottom() - 2) break;
        // Tested against the whole list, since the place just below one card may lie under
        // another.
        const bool covers =
            std::any_of(cards.begin(), cards.end(), [&](const QRectF& card) { return card.intersects(label); });
        if (!covers) return label.topLeft();
    }
    return std::nullopt;
}

void TimelineColumnModel::place() {
    blocks_.clear();
    chips_.clear();
    gaps_.clear();
    const double W = width_;
    const double dayHeight = height();
    const TimelineEntry::Limited limited = TimelineEntry::limit(entries_, maxColumns(W, input_.compact));
    for (const TimelineEntry& entry : limited.shown) {
        Block block;
        block.entry = entry;
        block.columnWidth = W / entry.columns;
        block.top = y(entry.start);
        block.height = y(entry.end) - block.top;
        const double inner = TimelineBlock::innerHeight(block.height, input_.compact);
        // A card near the day's end keeps its least height by starting higher, never by leaving the day.
        const double top = std::clamp(block.top + 1, 0.0, std::max(0.0, dayHeight - inner));
        // With a 1248-point day, a card 22 high starting at 1239 is lifted to 1226. Only the frame
        // moves; block.top keeps the true start.
        block.frame = QRectF(entry.column * block.columnWidth + 1, top, std::max(block.columnWidth - 2, 0.0), inner);
        blocks_.push_back(std::move(block));
    }
    const double chipHeight = input_.compact ? 20 : 26;
    for (const TimelineEntry::Overflow& overflow : limited.overflow) {
        Chip chip;
        chip.overflow = overflow;
        chip.columnWidth = W / overflow.columns;
        const double top = std::clamp(y(overflow.start()) + 1, 0.0, std::max(0.0, dayHeight - chipHeight));
        chip.frame =
            QRectF(chip.columnWidth * overflow.column + 1, top, std::max(chip.columnWidth - 2, 0.0), chipHeight);
        chips_.push_back(std::move(chip));
    }
    // Needs the chips in place, as they stop a card from spreading.
    widenBlocks();
    for (const Interval& interval : gapIntervals_) {
        Gap gap;
        gap.interval = interval;
        gap.hours = int(std::floor(interval.duration() / 3600.0));
        const double top = y(interval.start), bottom = y(interval.end);
        gap.outline = QRectF(2, top + 1, std::max(0.0, W - 4), std::max(0.0, bottom - top - 2));
        gap.labelWidth = std::max(0.0, W - 10);
        gap.label = freeLabelPlace(gap.outline, input_.gapLabelHeight, gap.labelWidth);
        gaps_.push_back(gap);
    }
}

void TimelineColumnModel::widenBlocks() {
    // Each card spreads to the right over the sub-columns that no other card and no chip takes beside it (at the
    // same height), so a card beside nothing takes the whole column, also below a "+N" chip. Two cards side by side
    // never spread into each other: the one on the left stops at the other's own sub-column.
    const auto beside = [](const QRectF& a, const QRectF& b) { return a.top() < b.bottom() && b.top() < a.bottom(); };
    // Collected apart so that each card is tested against the unwidened frames, which makes the
    // result independent of the cards' order.
    std::vector<QRectF> widened;
    widened.reserve(blocks_.size());
    for (size_t i = 0; i < blocks_.size(); ++i) {
        const Block& block = blocks_[i];
        const int columns = block.entry.columns;
        int span = 1;
        for (int next = block.entry.column + 1; next < columns; ++next) {
            const double left = next * block.columnWidth, right = left + block.columnWidth;
            const auto takes = [&](const QRectF& frame) {
                return beside(frame, block.frame) && frame.left() < right && frame.right() > left;
            };
            bool taken = false;
            for (size_t j = 0; j < blocks_.size() && !taken; ++j) taken = j != i && takes(blocks_[j].frame);
            for (size_t j = 0; j < chips_.size() && !taken; ++j) taken = takes(chips_[j].frame);
            // Spreading must be contiguous: a free sub-column beyond a taken one is no use.
            if (taken) break;
            ++span;
        }
        QRectF frame = block.frame;
        // In a 240-point column of three, a card in the first with a neighbour only in the third
        // spans two, giving 158.
        frame.setWidth(std::max(span * block.columnWidth - 2, 0.0));
        widened.push_back(frame);
    }
    for (size_t i = 0; i < blocks_.size(); ++i) blocks_[i].frame = widened[i];
}

TimelineColumnModel::Hit TimelineColumnModel::hitTest(QPointF point) const {
    // Searched backwards, so where frames overlap the later block wins. The index returned is good
    // only until the next place, which rebuilds the lists.
    for (int i = int(blocks_.size()) - 1; i >= 0; --i) {
        if (blocks_[size_t(i)].frame.contains(point)) return {Hit::Kind::block, i};
    }
    for (int i = int(chips_.size()) - 1; i >= 0; --i) {
        if (chips_[size_t(i)].frame.contains(point)) return {Hit::Kind::chip, i};
    }
    return {};
}

}  // namespace tavlin
