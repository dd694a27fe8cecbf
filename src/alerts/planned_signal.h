#pragma once

#include <QHash>
#include <QString>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "records/clock_time.h"
#include "records/entity_id.h"
#include "records/instant.h"
#include "records/item.h"
#include "records/occurrence_start.h"
#include "records/reminder.h"
#include "records/signal_channel.h"

namespace tavlin {

// When a signal fires: once at an instant, or every day at a wall-clock time.
class SignalSchedule {
public:
    static SignalSchedule once(Instant at) { return SignalSchedule(at); }
    static SignalSchedule daily(ClockTime time) { return SignalSchedule(time); }
    const Instant* asOnce() const { return std::get_if<Instant>(&value_); }
    const ClockTime* asDaily() const { return std::get_if<ClockTime>(&value_); }
    bool operator==(const SignalSchedule&) const = default;

private:
    explicit SignalSchedule(std::variant<Instant, ClockTime> value) : value_(value) {}
    std::variant<Instant, ClockTime> value_;
};

// What a signal is about: one reminder of one item (or of one occurrence of a repeating item), or the daily
// inbox review.
class SignalSource {
public:
    struct Reminder {
        EntityID reminderId;
        EntityID itemId;
        QString itemTitle;                          // the item's, or the occurrence's after its exception
        ItemTiming itemTiming;                      // likewise
        std::optional<OccurrenceStart> occurrence;  // the original start, for a repeating item only
        bool operator==(const Reminder&) const = default;
    };
    struct InboxReview {
        bool operator==(const InboxReview&) const = default;
    };

    static SignalSource reminder(Reminder value) { return SignalSource(std::move(value)); }
    static SignalSource inboxReview() { return SignalSource(InboxReview{}); }
    const Reminder* asReminder() const { return std::get_if<Reminder>(&value_); }
    bool isInboxReview() const { return std::holds_alternative<InboxReview>(value_); }
    bool operator==(const SignalSource&) const = default;

private:
    explicit SignalSource(std::variant<Reminder, InboxReview> value) : value_(std::move(value)) {}
    std::variant<Reminder, InboxReview> value_;
};

// One reminder of one occurrence, across plans, alert statuses and acknowledgements. Ordered by the
// reminder's text, then the occurrence key (no occurrence counting as the empty key, so first).
struct SignalKey {
    EntityID reminderId;
    std::optional<OccurrenceStart> occurrence;

    bool operator==(const SignalKey&) const = default;
    std::strong_ordering operator<=>(const SignalKey& other) const;
};

size_t qHash(const SignalKey& key, size_t seed = 0) noexcept;

// One signal the plan wants armed.
struct PlannedSignal {
    EntityID id;
    SignalChannel channel = SignalChannel::notification;
    ReminderLevel level = ReminderLevel::notify;
    SignalSchedule schedule = SignalSchedule::once(Instant{});
    SignalSource source = SignalSource::inboxReview();
    int64_t snoozeMinutes = 0;  // 0 unless the channel is alarm

    // None for the inbox review.
    std::optional<SignalKey> key() const;
    std::optional<EntityID> itemId() const;
    std::optional<EntityID> reminderId() const;
    std::optional<OccurrenceStart> occurrence() const;
    // The instant of a once schedule; none for a daily one.
    std::optional<Instant> fireDate() const;

    bool operator==(const PlannedSignal&) const = default;
};

// What the plan decided for one key.
class PlanOutcome {
public:
    enum class Case { planned, beyondWindow, overBudget, dayOff, fired, inactive };

    PlanOutcome() : PlanOutcome(Case::inactive, {}, {}) {}

    static PlanOutcome planned(const EntityID& id) { return PlanOutcome(Case::planned, id, {}); }
    static PlanOutcome beyondWindow(Instant at) { return PlanOutcome(Case::beyondWindow, {}, at); }
    static PlanOutcome overBudget(Instant at) { return PlanOutcome(Case::overBudget, {}, at); }
    static PlanOutcome dayOff(Instant at) { return PlanOutcome(Case::dayOff, {}, at); }
    static PlanOutcome fired(Instant at) { return PlanOutcome(Case::fired, {}, at); }
    static PlanOutcome inactive() { return PlanOutcome(Case::inactive, {}, {}); }

    Case kind() const { return kind_; }
    // The signal of `planned`; the instant of beyondWindow, overBudget, dayOff and fired.
    const EntityID& signalId() const { return signalId_; }
    Instant date() const { return date_; }

    bool operator==(const PlanOutcome&) const = default;

private:
    PlanOutcome(Case kind, EntityID id, Instant date) : kind_(kind), signalId_(id), date_(date) {}
    Case kind_;
    EntityID signalId_;
    Instant date_;
};

// How many signals of each channel may be armed at once.
struct SignalBudget {
    static constexpr int64_t notificationsDefault = 60;
    static constexpr int64_t alarmsDefault = 30;
    int64_t notifications = notificationsDefault;
    int64_t alarms = alarmsDefault;
    bool operator==(const SignalBudget&) const = default;
};

// The result of one planning run.
struct SignalPlan {
    std::vector<PlannedSignal> plannedSignals;  // the inbox review first, then reminders by fire instant
    QHash<SignalKey, PlanOutcome> outcomes;     // one per key the plan considered
    // The fired ones of the last day (an alarm's on a day off left out), as the signals they would have been:
    // what a device that learns of them only now still shows as missed. No budget applies.
    std::vector<PlannedSignal> late = {};

    // The earliest instant after `now` among the fire instants of the once signals and the instants at
    // which a beyond-window outcome, or a day-off outcome beyond the window, enters a window of `window`
    // seconds; none when there is none.
    std::optional<Instant> nextReplanDate(Instant now, double window) const;

    bool operator==(const SignalPlan&) const = default;
};

}  // namespace tavlin
