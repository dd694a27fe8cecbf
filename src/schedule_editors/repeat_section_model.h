#pragma once

#include "app/time_texts.h"
#include "records/local_date.h"
#include "schedule_editors/repeat_draft.h"

#include <QObject>
#include <QString>

#include <optional>
#include <set>
#include <vector>

namespace tavlin {

// What the repeat rows show and do for one draft and start day: the kind picker, the interval stepper, the
// weekday chips and circles, the monthly picker, the end group and the footer with the summary. The draft is
// the host's (the item editor's or the chip editor's); every control writes straight into it and nothing else
// is kept. Texts use the given text context (the chosen language and the device's calendar in the app).
// GUI thread.
class RepeatSectionModel : public QObject {
    Q_OBJECT
public:
    static constexpr int64_t minInterval = 1;
    static constexpr int64_t maxInterval = 99;
    static constexpr int64_t minCount = 1;
    static constexpr int64_t maxCount = 999;

    RepeatSectionModel(RepeatDraft draft, LocalDate start, TextContext context, QObject* parent = nullptr);

    const RepeatDraft& draft() const { return draft_; }
    void setDraft(const RepeatDraft& draft);
    const LocalDate& start() const { return start_; }
    void setStart(const LocalDate& start);
    const TextContext& context() const { return context_; }
    void setContext(const TextContext& context);

    // Kind picker: never, daily, weekly, monthly, yearly, and custom only while the draft holds a custom rule.
    std::vector<RepeatDraft::Kind> kindOptions() const;
    static QString kindLabel(RepeatDraft::Kind kind, const TextContext& context);
    void setKind(RepeatDraft::Kind kind);

    // Interval stepper: shown for the four shapes; bounded to 1...99; labelled by the frequency phrase.
    bool showsInterval() const;
    QString intervalPhrase() const;
    // The phrase's words before and after the stepper's number ("Каждую" [1] "неделю").
    std::pair<QString, QString> intervalAround() const;
    void setInterval(int64_t interval);  // clamped into the stepper's range

    // Weekdays (weekly only): the week in the calendar's order, with the start weekday standing in for an empty
    // selection.
    bool showsWeekdays() const { return draft_.kind == RepeatDraft::Kind::weekly; }
    std::vector<Weekday> orderedWeekdays() const;
    bool circleOn(Weekday weekday) const;
    // Adds or removes the weekday (starting from the start weekday when nothing is chosen); the last chosen
    // weekday cannot be removed.
    void tapCircle(Weekday weekday);
    QString circleText(Weekday weekday) const;
    QString circleAccessibleName(Weekday weekday) const;
    static const std::set<Weekday>& workdays();
    static const std::set<Weekday>& weekend();
    // A chip is on when the selection is not empty and equals its set; tapping replaces the selection.
    bool chipOn(const std::set<Weekday>& set) const;
    void tapChip(const std::set<Weekday>& set);

    // Monthly picker: the modes the start day offers, each with its label.
    bool showsMonthly() const { return draft_.kind == RepeatDraft::Kind::monthly; }
    std::vector<RepeatDraft::MonthlyMode> monthlyOptions() const { return RepeatDraft::monthlyOptions(start_); }
    QString monthlyLabel(RepeatDraft::MonthlyMode mode) const;
    void setMonthlyMode(RepeatDraft::MonthlyMode mode);

    // End group: for the four shapes. The count stepper is bounded to 1...999; the until day is never before the
    // start day (the picker's first instant is the start day's first instant).
    bool showsEnd() const;
    void setEndMode(RepeatDraft::EndMode mode);
    void setCount(int64_t count);  // clamped into the stepper's range
    QString countLabel() const;
    Instant untilMinimum() const { return start_.startOfDay(context_.calendar); }
    void setUntil(Instant until);  // a day before the start day becomes the start day

    // Footer: the summary of the rule (no time zone) and, for the day of the month above the 28th, the hint about
    // months without that day; none when the draft gives no rule.
    std::optional<QString> summary() const;
    std::optional<QString> hint() const;

Q_SIGNALS:
    void changed();

private:
    void update(const RepeatDraft& draft);
    QString code() const;

    RepeatDraft draft_;
    LocalDate start_;
    TextContext context_;
};

}  // namespace tavlin
