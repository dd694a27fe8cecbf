/*
 * Declares the habit record as a plain value with public fields, together with the texts that
 * stand for its kinds. A default-constructed habit is a live one of kind `habit`, done once per
 * day; fromJSON starts from such a value and fills it in.
 */
#pragma once

#include <QJsonObject>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "records/entity_id.h"
#include "records/enum_text.h"
#include "records/local_date.h"
#include "records/syncable.h"

namespace tavlin {

enum class HabitKind { habit, challenge, quit, program };

// Pairs each kind with its text. A new enumerator needs a pair here as well, or it has no text.
template <>
struct EnumTexts<HabitKind> {
    static constexpr std::string_view typeName = "HabitKind";
    // The array's length is deduced from the pairs. The texts are wrapped in string_view because a
    // bare literal would make the second member a const char*.
    static constexpr std::array cases{
        std::pair{HabitKind::habit, std::string_view{"habit"}},
        std::pair{HabitKind::challenge, std::string_view{"challenge"}},
        std::pair{HabitKind::quit, std::string_view{"quit"}},
        std::pair{HabitKind::program, std::string_view{"program"}},
    };
};

// A habit, challenge, habit to quit or programme. Values are kept as given (no checks).
struct Habit {
    static constexpr std::string_view entityName = "habit";

    EntityID id;
    QString title;
    QString icon;  // empty: the kind's default symbol
    QString color;
    HabitKind kind = HabitKind::habit;
    std::optional<QString> rrule;  // absent: every day
    int64_t timesPerDay = 1;
    std::optional<int64_t> minutes;
    QString remindAt;  // "HH:MM" times joined by ","
    LocalDate startDate;
    std::optional<int64_t> lengthDays;
    QString note;
    bool archived = false;
    int64_t sort = 0;
    Instant createdAt;
    Instant updatedAt;
    bool deleted = false;

    QJsonObject toJSON() const;
    static Habit fromJSON(const QJsonValue& json, const QStringList& codingPath = {});
    bool operator==(const Habit& other) const;
};

// Found by argument-dependent lookup, which lets QSet and QHash take a Habit as key.
size_t qHash(const Habit& habit, size_t seed = 0) noexcept;

}  // namespace tavlin
