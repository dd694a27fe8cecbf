/*
 * Models an alert that refers to its item by identifier and carries a trigger, a level and the
 * state of the record. The trigger holds its two forms in a variant, so it cannot have both at
 * once. Callers make one with offset() or at() and read it with asOffset() or asAt(), which return
 * null for the other form.
 */
#pragma once

#include <QJsonObject>
#include <QString>

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>
#include <variant>

#include "records/entity_id.h"
#include "records/enum_text.h"
#include "records/syncable.h"

namespace tavlin {

enum class ReminderLevel { notify, alarm };

template <>
struct EnumTexts<ReminderLevel> {
    static constexpr std::string_view typeName = "ReminderLevel";
    // Each level is paired with its text, so a level added to the enum needs a pair here too.
    static constexpr std::array cases{
        std::pair{ReminderLevel::notify, std::string_view{"notify"}},
        std::pair{ReminderLevel::alarm, std::string_view{"alarm"}},
    };
};

// When a reminder fires: minutes from the item's start (negative before it), or a fixed instant.
class ReminderTrigger {
public:
    // Stays relative: an instant comes out of it only together with the item's start.
    struct Offset {
        int64_t minutes;
        bool operator==(const Offset&) const = default;
    };
    struct At {
        Instant instant;
        bool operator==(const At&) const = default;
    };
    // The order must match the alternatives of `value_`, because kind() casts the variant's index:
    // 0 is offset, 1 is at.
    enum class Case { offset, at };

    ReminderTrigger() : value_(Offset{0}) {}  // offset 0: at the start
    static ReminderTrigger offset(int64_t minutes) { return ReminderTrigger(Offset{minutes}); }
    static ReminderTrigger at(Instant instant) { return ReminderTrigger(At{instant}); }

    Case kind() const { return static_cast<Case>(value_.index()); }
    const Offset* asOffset() const { return std::get_if<Offset>(&value_); }
    const At* asAt() const { return std::get_if<At>(&value_); }
    const std::variant<Offset, At>& value() const { return value_; }

    bool operator==(const ReminderTrigger& other) const { return value_ == other.value_; }

private:
    template <class V>
    explicit ReminderTrigger(V value) : value_(value) {}
    std::variant<Offset, At> value_;
};

size_t qHash(const ReminderTrigger& trigger, size_t seed = 0) noexcept;

// One timed alert of an item.
struct Reminder {
    static constexpr std::string_view entityName = "reminder";

    EntityID id;
    EntityID itemId;
    ReminderTrigger trigger;  // "offset_min" and "at", exactly one of them set
    ReminderLevel level = ReminderLevel::notify;
    Instant updatedAt;
    bool deleted = false;

    QJsonObject toJSON() const;
    static Reminder fromJSON(const QJsonValue& json, const QStringList& codingPath = {});
    // Compares `updatedAt` and `deleted` too, so two states of one reminder with the same `id` are
    // not equal.
    bool operator==(const Reminder&) const = default;
};

size_t qHash(const Reminder& reminder, size_t seed = 0) noexcept;

}  // namespace tavlin
