#pragma once

#include "records/calendar.h"
#include "records/item.h"
#include "records/local_date.h"
#include "schedule_editors/schedule_draft.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <vector>

namespace tavlin {

// The schedule rows of an editor: a date switch and day, a time switch and time of day, and for a task with a
// time the duration, over one `ScheduleDraft` that the editor reads back. Every control writes straight into
// the draft; switching a row off only hides it, so its value comes back when it is switched on again. The
// conflict section moves the same draft (`moveTo`). GUI thread; the calendar is the device's in the app.
class ScheduleFieldsModel : public QObject {
    Q_OBJECT
public:
    ScheduleFieldsModel(ScheduleDraft draft, ItemKind kind, Calendar calendar, QObject* parent = nullptr);

    const ScheduleDraft& draft() const { return draft_; }
    void setDraft(const ScheduleDraft& draft);
    ItemKind kind() const { return kind_; }
    void setKind(ItemKind kind);
    const Calendar& calendar() const { return calendar_; }
    // The timing the draft stands for now (the stored one while date and time are untouched).
    ItemTiming timing() const { return draft_.timing(calendar_); }

    void setHasDate(bool on);
    // The chosen day: the draft's date moves by whole days, keeping its wall-clock time.
    LocalDate day() const { return LocalDate::fromInstant(draft_.date, calendar_); }
    void setDay(const LocalDate& day);
    void setHasTime(bool on);
    // The chosen time of day (hour and minute of the draft's time in the calendar).
    int hour() const;
    int minute() const;
    // Sets hour and minute on the time's own day, seconds kept; the same hour and minute change nothing.
    void setTimeOfDay(int hour, int minute);
    void setDurationMin(int64_t minutes);
    // Moves date and time to `start` (the conflict section's free slot).
    void moveTo(Instant start);

    // What the rows show.
    bool showsTime() const { return draft_.hasDate; }
    bool showsDuration() const { return draft_.showsDuration(kind_); }
    bool showsFooter() const { return draft_.showsWholeDayFooter(); }
    std::vector<int64_t> durationOptions() const { return draft_.durationOptions(); }
    static QString footerText();

Q_SIGNALS:
    void changed();

private:
    void update(const ScheduleDraft& draft);

    ScheduleDraft draft_;
    ItemKind kind_;
    Calendar calendar_;
};

}  // namespace tavlin
