/*
 * Derives a sheet's identity string by visiting the request variant with one lambda per
 * alternative.
 */
#include "app/presented.h"

namespace tavlin {

namespace {
// Joins the call operators of several lambdas into one overload set; std::visit then refuses to
// compile if an alternative of Value has no match.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;
}  // namespace

// For a new entry only voice counts: requests differing in list, start or fromLink share an id.
QString Presented::id() const {
    return std::visit(
        Overloaded{
            [](const New& request) { return request.voice ? QStringLiteral("new-voice") : QStringLiteral("new"); },
            [](const ItemSheet& request) { return request.occurrence.id(); },
            [](const Reschedule& request) { return QStringLiteral("reschedule-") + request.occurrence.id(); },
            [](const DayOff& request) { return QStringLiteral("day-off-") + request.date.toString(); },
            [](const HabitEditor& request) {
                return QStringLiteral("habit-") +
                       (request.habit ? request.habit->id.toString().toLower() : QStringLiteral("new"));
            },
            [](const Account&) { return QStringLiteral("account"); },
        },
        value_);
}

}  // namespace tavlin
