/*
 * Converts between the stored settings map and the typed alert preferences. Reading starts from
 * the defaults and overwrites a field only after its value passes the checks; writing builds the
 * rows anew from the fields. The hash covers the same four fields that equality compares, so equal
 * settings hash alike.
 */
#include "alerts/alert_settings.h"

#include <QHashFunctions>

#include <cmath>

namespace tavlin {
namespace {

// Takes a pointer so that the result of member, null for an absent key, can be passed straight in.
std::optional<ClockTime> clockTime(const JSONValue* value) {
    if (!value || !value->asString()) return std::nullopt;
    return ClockTime::fromString(*value->asString());
}

const JSONValue* member(const JSONValue::Object& object, const char* key) {
    const auto found = object.find(QString::fromLatin1(key));
    return found == object.end() ? nullptr : &found->second;
}

}  // namespace

AlertSettings AlertSettings::fromValues(const Values& values) {
    AlertSettings settings = defaults();
    if (const auto found = values.find(Key::snoozeMinutes); found != values.end()) {
        const auto number = found->second.asNumber();
        // The range is tested before the fraction is cut off: 1.9 becomes 1, while 0.9 and 120.5
        // are refused and leave 10.
        if (number && !std::isnan(*number) && *number >= 1 && *number <= 120)
            settings.snoozeMinutes = static_cast<int64_t>(std::trunc(*number));
    }
    if (const auto found = values.find(Key::allDayTime); found != values.end()) {
        if (const auto time = clockTime(&found->second)) settings.allDayTime = *time;
    }
    if (const auto found = values.find(Key::inboxReview); found != values.end()) {
        // The two members are judged separately, so an unusable time keeps 21:00 and still lets
        // enabled through.
        if (const auto* object = found->second.asObject()) {
            if (const auto* enabled = member(*object, "enabled"); enabled && enabled->asBool())
                settings.reviewEnabled = *enabled->asBool();
            if (const auto time = clockTime(member(*object, "time"))) settings.reviewTime = *time;
        }
    }
    return settings;
}

// The rrule is a constant that fromValues does not read, so a different rule in the map is lost on
// a round trip.
AlertSettings::Values AlertSettings::values() const {
    return {
        {Key::snoozeMinutes, JSONValue(snoozeMinutes)},
        {Key::allDayTime, JSONValue(allDayTime.toString())},
        {Key::inboxReview, JSONValue(JSONValue::Object{
                               {QStringLiteral("enabled"), JSONValue(reviewEnabled)},
                               {QStringLiteral("time"), JSONValue(reviewTime.toString())},
                               {QStringLiteral("rrule"), JSONValue(QStringLiteral("FREQ=DAILY"))},
                           })},
    };
}

size_t qHash(const AlertSettings& settings, size_t seed) noexcept {
    return qHashMulti(seed, settings.snoozeMinutes, settings.allDayTime, settings.reviewEnabled, settings.reviewTime);
}

}  // namespace tavlin
