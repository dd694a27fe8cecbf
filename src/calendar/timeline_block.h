#pragma once

#include "calendar/timeline_entry.h"
#include "records/calendar.h"

#include <QPointF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

namespace tavlin {

// The rules of one block (or marker) on a timeline and of a drag of it, without widgets. Lengths are in points.
namespace TimelineBlock {

// The colour a block is tinted with, from the palette.
enum class Tint { event, alarm, note, accent };

// The smallest inner height: 18 points in the week grid, 22 in the day timeline.
double minimumHeight(bool compact);
// The card's height inside its sub-column: the drawn height less 2 points, at least the minimum.
double innerHeight(double height, bool compact);
Tint tint(const TimelineEntry& entry);
// The kind symbol a marker shows ("alarm" when important, else "note.text", "bell" or "calendar"); none for a
// block.
std::optional<QString> kindSymbol(const TimelineEntry& entry);
// Whether the repeat mark shows: an item with a rule, not in the week grid.
bool showsRepeat(const TimelineEntry& entry, bool compact);
// Whether the time range shows under the title: a block, not compact, taller inside than 34 points.
bool showsTimeRange(const TimelineEntry& entry, double innerHeight, bool compact);
// The card's fill opacity: 0.2 for a block, 0.1 for a marker; the whole face 0.55 when done.
double backgroundOpacity(const TimelineEntry& entry);
double faceOpacity(const TimelineEntry& entry);
// Lines of the title: 3 for a block, 1 for a marker.
int titleLines(const TimelineEntry& entry);

// The block's context menu, in order.
enum class MenuAction { toggleDone, reschedule, remove };
struct MenuItem {
    MenuAction action;
    const char* title;  // a key of the string table
    const char* symbol;
    bool destructive = false;
};
std::vector<MenuItem> menu(const TimelineEntry& entry);

// Whether the entry may be dragged: timed at an instant, not cut at the top by the day's start, not done.
bool isMovable(const TimelineEntry& entry);

// What a drag is measured against: the height of an hour, the width of one day step, the day offsets allowed.
struct DragMetrics {
    double hourHeight = 52;
    double dayStride = 1;
    int minDays = 0;
    int maxDays = 0;
};

// The move a translation stands for: whole days (halves away from zero, clamped to the allowed days) and the
// unrounded minutes.
struct Steps {
    int days = 0;
    double minutes = 0;
    bool operator==(const Steps&) const = default;
};
Steps steps(QSizeF translation, const DragMetrics& metrics);
// The start the entry would get: its own start moved by the steps, snapped to quarter hours within the day.
std::optional<Instant> target(const TimelineEntry& entry, QSizeF translation, const DragMetrics& metrics,
                              const Calendar& calendar);
// Where the dragged card is drawn relative to its place: whole day columns across, and the target's position on
// its own day's timeline less the start's position on its day, down.
QSizeF snapped(const TimelineEntry& entry, QSizeF translation, const DragMetrics& metrics, const Calendar& calendar);

}  // namespace TimelineBlock

}  // namespace tavlin
