#pragma once

#include "records/entity_id.h"
#include "records/habit.h"
#include "records/instant.h"
#include "records/local_date.h"
#include "scheduling/occurrence.h"

#include <QString>

#include <optional>
#include <variant>

namespace tavlin {

// The one sheet the main window is asked to show. Two requests are the same sheet when their ids are equal;
// requests are not compared otherwise.
class Presented {
public:
    struct New {
        std::optional<EntityID> listId;
        std::optional<Instant> start;
        bool voice = false;
        // Asked for by a link (another program): voice capture then waits for the person's press.
        bool fromLink = false;
    };
    struct ItemSheet {
        Occurrence occurrence;
    };
    struct Reschedule {
        Occurrence occurrence;
    };
    struct DayOff {
        LocalDate date;
    };
    struct HabitEditor {
        std::optional<Habit> habit;
    };
    struct Account {};
    using Value = std::variant<New, ItemSheet, Reschedule, DayOff, HabitEditor, Account>;

    static Presented newEntry(std::optional<EntityID> listId, std::optional<Instant> start, bool voice,
                              bool fromLink = false) {
        return Presented(New{std::move(listId), start, voice, fromLink});
    }
    static Presented item(Occurrence occurrence) { return Presented(ItemSheet{std::move(occurrence)}); }
    static Presented reschedule(Occurrence occurrence) { return Presented(Reschedule{std::move(occurrence)}); }
    static Presented dayOff(LocalDate date) { return Presented(DayOff{date}); }
    static Presented habitEditor(std::optional<Habit> habit) { return Presented(HabitEditor{std::move(habit)}); }
    static Presented account() { return Presented(Account{}); }

    // "new" / "new-voice", the occurrence id, "reschedule-<occurrence id>", "day-off-<yyyy-MM-dd>",
    // "habit-<habit id>" / "habit-new", "account".
    QString id() const;
    const Value& value() const { return value_; }

private:
    explicit Presented(Value value) : value_(std::move(value)) {}
    Value value_;
};

}  // namespace tavlin
