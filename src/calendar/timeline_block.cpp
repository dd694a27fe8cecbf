/*
 * Decides how a timeline entry looks, what its menu offers and where a drag would put it. The
 * functions keep no state and work only from their arguments. A drag goes through steps(), which
 * turns the pointer's movement into days and minutes, then target(), which turns those into an
 * instant, then snapped(), which turns that instant back into an offset to draw.
 */
#include "calendar/timeline_block.h"

#include "calendar/calendar_math.h"
#include "scheduling/drag_move.h"

#include <algorithm>
#include <cmath>

namespace tavlin::TimelineBlock {

double minimumHeight(bool compact) {
    return compact ? 18.0 : 22.0;
}

// Takes 2 off the height but keeps the minimum: 30 becomes 28, while 20 becomes 22 in the normal
// layout, more than was given.
double innerHeight(double height, bool compact) {
    return std::max(height - 2.0, minimumHeight(compact));
}

// The order matters: a block keeps the event tint even when it is important, and importance
// overrides the kind. kindSymbol() tests in the same order.
Tint tint(const TimelineEntry& entry) {
    const Item& item = entry.occurrence.stored();
    if (entry.isBlock()) return Tint::event;
    if (item.important) return Tint::alarm;
    switch (item.kind) {
        case ItemKind::note:
            return Tint::note;
        case ItemKind::reminder:
            return Tint::accent;
        case ItemKind::task:
            return Tint::event;
    }
    return Tint::event;
}

std::optional<QString> kindSymbol(const TimelineEntry& entry) {
    if (entry.isBlock()) return std::nullopt;
    const Item& item = entry.occurrence.stored();
    if (item.important) return QStringLiteral("alarm");
    switch (item.kind) {
        case ItemKind::note:
            return QStringLiteral("note.text");
        case ItemKind::reminder:
            return QStringLiteral("bell");
        case ItemKind::task:
            return QStringLiteral("calendar");
    }
    return std::nullopt;
}

bool showsRepeat(const TimelineEntry& entry, bool compact) {
    return entry.occurrence.stored().rrule && !compact;
}

// The limit is strict: a height of 36 gives an inner height of 34 and still no time range.
bool showsTimeRange(const TimelineEntry& entry, double innerHeight, bool compact) {
    return entry.isBlock() && !compact && innerHeight > 34.0;
}

double backgroundOpacity(const TimelineEntry& entry) {
    return entry.isBlock() ? 0.2 : 0.1;
}

double faceOpacity(const TimelineEntry& entry) {
    return entry.occurrence.status() == ItemStatus::done ? 0.55 : 1.0;
}

int titleLines(const TimelineEntry& entry) {
    return entry.isBlock() ? 3 : 1;
}

// A done entry can only be reopened, not rescheduled. Recurring entries get no removal, so a done
// recurring one has a single item.
std::vector<MenuItem> menu(const TimelineEntry& entry) {
    const bool done = entry.occurrence.status() == ItemStatus::done;
    std::vector<MenuItem> items;
    if (done) {
        items.push_back({MenuAction::toggleDone, "Вернуть в работу", "arrow.uturn.backward"});
    } else {
        items.push_back({MenuAction::toggleDone, "Сделано", "checkmark"});
        items.push_back({MenuAction::reschedule, "Перенести…", "calendar.badge.clock"});
    }
    if (!entry.occurrence.isRecurring()) items.push_back({MenuAction::remove, "Удалить", "trash", true});
    return items;
}

// An entry whose start differs from its own instant cannot be dragged, nor can a done one.
bool isMovable(const TimelineEntry& entry) {
    const auto* at = entry.occurrence.timing.asAt();
    return at && at->instant == entry.start && entry.occurrence.status() != ItemStatus::done;
}

// Needs non-zero dayStride and hourHeight, and minDays no greater than maxDays. With a stride of
// 100, a shift of 260 rounds to 3 days and is then clamped to the allowed range. Minutes stay
// unrounded: 36 down at 48 an hour is 45.
Steps steps(QSizeF translation, const DragMetrics& metrics) {
    const double raw = translation.width() / metrics.dayStride;
    int days = int(std::round(raw));  // halves away from zero
    days = std::clamp(days, metrics.minDays, metrics.maxDays);
    return {days, translation.height() / metrics.hourHeight * 60.0};
}

std::optional<Instant> target(const TimelineEntry& entry, QSizeF translation, const DragMetrics& metrics,
                              const Calendar& calendar) {
    const auto* at = entry.occurrence.timing.asAt();
    if (!at) return std::nullopt;
    const Steps s = steps(translation, metrics);
    return DragMove::target(at->instant, s.days, s.minutes, calendar);
}

QSizeF snapped(const TimelineEntry& entry, QSizeF translation, const DragMetrics& metrics, const Calendar& calendar) {
    // An entry that has not moved stays exactly in place, whatever target() would round to.
    if (translation.isNull()) return {0, 0};
    const auto* at = entry.occurrence.timing.asAt();
    if (!at) return {0, 0};
    const std::optional<Instant> to = target(entry, translation, metrics, calendar);
    if (!to) return {0, 0};
    const LocalDate fromDay = LocalDate::fromInstant(at->instant, calendar);
    const LocalDate toDay = LocalDate::fromInstant(*to, calendar);
    // Each instant is measured within its own day, so a change of day does not add to the vertical
    // shift. From 10 to 10.5 hours at 48 an hour gives 24.
    const double dy = (CalendarMath::timelineHours(*to, toDay, calendar) -
                       CalendarMath::timelineHours(at->instant, fromDay, calendar)) *
                      metrics.hourHeight;
    return {metrics.dayStride * steps(translation, metrics).days, dy};
}

}  // namespace tavlin::TimelineBlock
