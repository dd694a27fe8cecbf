#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>

#include "records/clock_time.h"
#include "records/json_value.h"

namespace tavlin {

// The person's alert preferences: the typed view of three synchronised settings rows, so they follow the
// person to every device. A plain value; it keeps no reference to the store.
struct AlertSettings {
    using Values = std::map<QString, JSONValue>;

    // The keys of the three settings rows.
    struct Key {
        static inline const QString snoozeMinutes = QStringLiteral("snooze_default_min");
        static inline const QString allDayTime = QStringLiteral("all_day_time");
        static inline const QString inboxReview = QStringLiteral("inbox_review");
    };

    int64_t snoozeMinutes = 10;   // default snooze length
    ClockTime allDayTime{10, 0};  // when alerts of all-day items are anchored
    bool reviewEnabled = true;    // whether the daily inbox review is planned
    ClockTime reviewTime{21, 0};  // its time of day

    static AlertSettings defaults() { return AlertSettings{}; }
    // The default snooze lengths offered in settings, and the lengths offered when an alarm is snoozed again.
    static constexpr std::array<int64_t, 4> snoozeChoices{5, 10, 15, 30};
    static constexpr std::array<int64_t, 5> snoozeMoreChoices{5, 10, 15, 30, 60};

    // Reads the three rows out of the whole settings map (every other key is ignored). Each key falls back to
    // its default on its own when it is absent or holds a value of the wrong type or range. Never fails.
    static AlertSettings fromValues(const Values& values);
    // Exactly the three rows, built from the fields (for the store's settings write, which skips unchanged
    // rows). A snooze length outside 1 to 120 is written as it is and reads back as the default.
    Values values() const;

    bool operator==(const AlertSettings&) const = default;
};

size_t qHash(const AlertSettings& settings, size_t seed = 0) noexcept;

}  // namespace tavlin
