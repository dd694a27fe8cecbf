#pragma once

#include "app/time_texts.h"
#include "records/item.h"
#include "records/reminder.h"
#include "records/reminder_alert_status.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace tavlin {

// The texts that describe a reminder: when its item starts, what an offset or exact trigger means, how long
// a snooze lasts, and what became of its alert on this computer. Every text is in the context's language;
// dates are shown in the context's zone, never the item's own.
namespace ReminderText {

// The offsets offered when a reminder is added to a dated item, in minutes (negative: before the start).
inline constexpr std::array<int64_t, 6> offsetPresets{0, -5, -15, -30, -60, -1440};

// The item's start: the full date of a whole day, "Начало: <date, time>" of an instant; none without timing.
std::optional<QString> when(const ItemTiming& timing, const TextContext& context);
std::optional<QString> when(const ItemTiming& timing);
// "За 1 день", "За 1 час", "В момент начала", "За <duration>", "Через <duration> после начала".
QString offsetLabel(int64_t minutes, const TextContext& context);
QString offsetLabel(int64_t minutes);
// "Через <duration>".
QString snoozeLabel(int64_t minutes, const TextContext& context);
QString snoozeLabel(int64_t minutes);
// The offset's label, or the exact instant's date and time without a prefix.
QString triggerLabel(const ReminderTrigger& trigger, const TextContext& context);
QString triggerLabel(const ReminderTrigger& trigger);
// What became of one alert, by its state (and, for a missing permission, its channel).
QString statusLabel(const ReminderAlertStatus& status, const QString& languageCode);
QString statusLabel(const ReminderAlertStatus& status);

}  // namespace ReminderText

}  // namespace tavlin
