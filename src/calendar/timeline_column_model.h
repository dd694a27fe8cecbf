#pragma once

#include "calendar/timeline_entry.h"
#include "records/calendar.h"
#include "records/instant.h"
#include "records/local_date.h"
#include "scheduling/occurrence.h"

#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <vector>

namespace tavlin {

// The diagonal hatching of a day off: lines rising to the right at 45 degrees, 8 points apart, covering the
// whole rectangle (corners included).
namespace Hatch {
std::vector<QLineF> lines(QSizeF size);
}

// The geometry of one day's 24-hour column, without widgets: where the hour lines, free gaps, blocks, overflow
// chips and the now line go, and what a point hits. It lays the day out when its data or width changes (never
// while painting); the widget paints from it. Positions follow the day's timeline hours (the clock face; the
// repeated hour of a 25-hour day at half speed), and every card stays inside the day.
class TimelineColumnModel {
public:
    struct Input {
        LocalDate day;
        std::vector<Occurrence> items;  // the day's occurrences
        std::vector<Interval> busy;     // busy time the free gaps are cut from
        bool isOff = false;
        double hourHeight = 52;
        bool compact = false;
        double gapLabelHeight = 16;  // the height a free gap's label needs
    };

    struct Block {
        TimelineEntry entry;
        double columnWidth = 0;
        double top = 0;     // y of the entry's start
        double height = 0;  // y of its end less y of its start
        // The card: 1 point below its start, never outside the day, from its sub-column rightwards over the
        // sub-columns no other card or chip takes beside it.
        QRectF frame;
    };
    struct Chip {
        TimelineEntry::Overflow overflow;
        double columnWidth = 0;
        QRectF frame;
    };
    struct Gap {
        Interval interval;
        int hours = 0;   // whole hours, rounded down
        QRectF outline;  // the dashed outline
        // The label's top-left corner: the gap's top, else just below the cards that cover it there, on the
        // first free stretch tall enough; none when the cards leave no such stretch (a label never covers a card).
        std::optional<QPointF> label;
        double labelWidth = 0;  // the most the label may take
    };

    TimelineColumnModel() = default;

    // New data for the column: lays the day out again (the free gaps are cut at `now` for today).
    void setInput(Input input, const Calendar& calendar, Instant now);
    // The same with the day's occurrences given apart (not copied into the input).
    void setInput(Input input, const std::vector<Occurrence>& items, const Calendar& calendar, Instant now);
    // A new width: caps the columns and places the cards again.
    void setWidth(double width);

    const Input& input() const { return input_; }
    double width() const { return width_; }
    double height() const { return 24 * input_.hourHeight; }
    bool isToday() const { return isToday_; }

    // Up to this many sub-columns fit: the width over 64 points (week grid) or 76, at least 2.
    static int maxColumns(double width, bool compact);
    // The start a tap at `y` asks for: the quarter hour under it (0 to 95), on the day, through the calendar.
    static Instant tapStart(double y, double hourHeight, const LocalDate& day, const Calendar& calendar);

    const std::vector<TimelineEntry>& entries() const { return entries_; }
    const std::vector<Block>& blocks() const { return blocks_; }
    const std::vector<Chip>& chips() const { return chips_; }
    const std::vector<Gap>& gaps() const { return gaps_; }
    // The y of an instant on this column.
    double y(Instant instant) const;
    // The now line's y for today, none on any other day.
    std::optional<double> nowY(Instant now) const;

    // What a point hits, topmost first: a block, else a chip, else empty time (free gaps and the now line take
    // no taps).
    struct Hit {
        enum class Kind { block, chip, empty } kind = Kind::empty;
        int index = -1;
    };
    Hit hitTest(QPointF point) const;

private:
    void place();
    void widenBlocks();
    std::optional<QPointF> freeLabelPlace(const QRectF& outline, double height, double width) const;

    Input input_;
    Calendar calendar_ = Calendar::utc();
    Instant dayStart_;
    bool plainDay_ = false;  // 24 hours without a clock change: positions are the time elapsed since the start
    bool isToday_ = false;
    double width_ = 0;
    std::vector<TimelineEntry> entries_;
    std::vector<Block> blocks_;
    std::vector<Chip> chips_;
    std::vector<Gap> gaps_;
    std::vector<Interval> gapIntervals_;
};

}  // namespace tavlin
