#pragma once

#include <QJsonObject>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "records/entity_id.h"
#include "records/enum_text.h"
#include "records/local_date.h"
#include "records/syncable.h"

namespace tavlin {

enum class ItemKind { note, reminder, task };
enum class ItemStatus { open, done };

template <>
struct EnumTexts<ItemKind> {
    static constexpr std::string_view typeName = "ItemKind";
    static constexpr std::array cases{
        std::pair{ItemKind::note, std::string_view{"note"}},
        std::pair{ItemKind::reminder, std::string_view{"reminder"}},
        std::pair{ItemKind::task, std::string_view{"task"}},
    };
};

template <>
struct EnumTexts<ItemStatus> {
    static constexpr std::string_view typeName = "ItemStatus";
    static constexpr std::array cases{
        std::pair{ItemStatus::open, std::string_view{"open"}},
        std::pair{ItemStatus::done, std::string_view{"done"}},
    };
};

// An item's placement in time: none, a whole day, or an instant with the identifier of the zone
// it was set in (kept as given, the empty text included).
class ItemTiming {
public:
    struct None {
        bool operator==(const None&) const = default;
    };
    struct AllDay {
        LocalDate date;
        bool operator==(const AllDay&) const = default;
    };
    struct At {
        Instant instant;
        QString timeZone;
        bool operator==(const At& other) const;
    };
    enum class Case { none, allDay, at };

    ItemTiming() = default;
    static ItemTiming none() { return ItemTiming(); }
    static ItemTiming allDay(const LocalDate& date) { return ItemTiming(AllDay{date}); }
    static ItemTiming at(Instant instant, const QString& timeZone) { return ItemTiming(At{instant, timeZone}); }
    // The timing stored as a date, or a start with its zone: none for neither, absent for anything else
    // (both, or a start without a zone).
    static std::optional<ItemTiming> fromParts(const std::optional<LocalDate>& date,
                                               const std::optional<Instant>& start,
                                               const std::optional<QString>& timeZone) {
        if (date && !start) return allDay(*date);
        if (!date && start && timeZone) return at(*start, *timeZone);
        if (!date && !start) return none();
        return std::nullopt;
    }

    Case kind() const { return static_cast<Case>(value_.index()); }
    bool isNone() const { return kind() == Case::none; }
    const AllDay* asAllDay() const { return std::get_if<AllDay>(&value_); }
    const At* asAt() const { return std::get_if<At>(&value_); }
    const std::variant<None, AllDay, At>& value() const { return value_; }

    bool operator==(const ItemTiming& other) const { return value_ == other.value_; }

private:
    template <class V>
    explicit ItemTiming(V value) : value_(std::move(value)) {}
    std::variant<None, AllDay, At> value_;
};

size_t qHash(const ItemTiming& timing, size_t seed = 0) noexcept;

// A note, reminder or task.
struct Item {
    static constexpr std::string_view entityName = "item";

    EntityID id;
    std::optional<EntityID> listId;
    ItemKind kind = ItemKind::note;
    QString title;
    QString body;
    ItemStatus status = ItemStatus::open;
    std::optional<Instant> doneAt;
    bool inInbox = false;
    ItemTiming timing;
    std::optional<int64_t> durationMin;  // kept only for tasks
    std::optional<QString> rrule;        // present means the item repeats
    bool important = false;
    int64_t sort = 0;
    Instant createdAt;
    Instant updatedAt;
    bool deleted = false;

    // The consistent form the store writes: only tasks keep a duration; a repeating item is
    // open; an open reminder or task with no list and no timing enters the inbox (never leaves it here).
    Item normalized() const;

    // The timing is spread over "date", "start_at" and "tz"; all eighteen keys are written.
    QJsonObject toJSON() const;
    static Item fromJSON(const QJsonValue& json, const QStringList& codingPath = {});
    bool operator==(const Item& other) const;
};

size_t qHash(const Item& item, size_t seed = 0) noexcept;

}  // namespace tavlin
