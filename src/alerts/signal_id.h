#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "records/clock_time.h"
#include "records/entity_id.h"
#include "records/instant.h"
#include "records/item.h"
#include "records/occurrence_start.h"
#include "records/reminder.h"
#include "records/signal_channel.h"

namespace tavlin {

// Deterministic identifiers of planned signals: name-based UUIDs over everything a pending notification
// shows or depends on, so an unchanged reminder keeps its identifier on every device and any change gives a
// new one. The name formats are fixed: changing one re-arms every pending signal.
namespace SignalID {

// The namespace of every signal identifier.
EntityID signalNamespace();

// Version 5 (SHA-1) UUID of `name` under `nameSpace`.
EntityID uuidV5(const QString& name, const EntityID& nameSpace);

// An instant as whole seconds since 1970, floored ("-2" for 1.5 s before 1970).
QString wholeSeconds(Instant instant);
// "day:<date>", "at:<whole seconds>@<zone as stored>" or "none".
QString timingKey(const ItemTiming& timing);

// reminder|<id>|<seconds>|<channel>|<level>|<snooze>|<timing key>|<display zone>|<title>[|occ:<key>]
EntityID reminder(const EntityID& reminderId, Instant fireDate, SignalChannel channel, ReminderLevel level,
                  const QString& title, const ItemTiming& timing, const QString& displayZone, int64_t snoozeMinutes,
                  const std::optional<OccurrenceStart>& occurrence);
// inbox_review|daily|HH:MM
EntityID inboxReview(ClockTime time);

}  // namespace SignalID

}  // namespace tavlin
