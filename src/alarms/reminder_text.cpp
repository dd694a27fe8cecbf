/*
 * Turns reminder values into text for display. The language code for the localised phrases comes
 * from the context's locale, while dates go through skeletonText and durations through
 * durationText with the same context. The overloads without a context read TextContext::current()
 * on each call and keep nothing, so a label made earlier stays in the language it was made in.
 */
#include "alarms/reminder_text.h"

#include "app/localized.h"

namespace tavlin {

namespace ReminderText {

namespace {

QString codeOf(const TextContext& context) {
    return languageOfLocale(context.locale);
}

// Abbreviated date with hours and minutes ("12 мар. 2026 г., 09:30").
QString dateAndTime(Instant instant, const TextContext& context) {
    return skeletonText("yMMMdjmm", instant, context);
}

}  // namespace

std::optional<QString> when(const ItemTiming& timing, const TextContext& context) {
    // A whole day is shown without a time: startOfDay in the context's calendar gives the instant
    // to format, and the skeleton asks for weekday, day, month and year but no hours.
    if (const auto* day = timing.asAllDay()) {
        return skeletonText("yMMMMEEEEd", day->date.startOfDay(context.calendar), context);
    }
    if (const auto* at = timing.asAt()) {
        return localizedIn(codeOf(context), "Начало: %1").arg(dateAndTime(at->instant, context));
    }
    return std::nullopt;
}

std::optional<QString> when(const ItemTiming& timing) {
    return when(timing, TextContext::current());
}

QString offsetLabel(int64_t minutes, const TextContext& context) {
    const QString code = codeOf(context);
    // The exact matches stand before the sign test, or -60 would be built from durationText(60).
    // With -15 the minus is dropped and durationText(15) fills the phrase; 30 takes the last
    // branch, after the start.
    if (minutes == -1440) return localizedIn(code, "За 1 день");
    if (minutes == -60) return localizedIn(code, "За 1 час");
    if (minutes == 0) return localizedIn(code, "В момент начала");
    if (minutes < 0) return localizedIn(code, "За %1").arg(durationText(-minutes, context));
    return localizedIn(code, "Через %1 после начала").arg(durationText(minutes, context));
}

QString offsetLabel(int64_t minutes) {
    return offsetLabel(minutes, TextContext::current());
}

QString snoozeLabel(int64_t minutes, const TextContext& context) {
    return localizedIn(codeOf(context), "Через %1").arg(durationText(minutes, context));
}

QString snoozeLabel(int64_t minutes) {
    return snoozeLabel(minutes, TextContext::current());
}

QString triggerLabel(const ReminderTrigger& trigger, const TextContext& context) {
    if (const auto* offset = trigger.asOffset()) return offsetLabel(offset->minutes, context);
    // What is not an offset counts as an exact instant: asAt() is dereferenced unchecked, so a new
    // kind of trigger needs its own branch above.
    return dateAndTime(trigger.asAt()->instant, context);
}

QString triggerLabel(const ReminderTrigger& trigger) {
    return triggerLabel(trigger, TextContext::current());
}

QString statusLabel(const ReminderAlertStatus& status, const QString& code) {
    switch (status.state) {
        case AlertState::armed:
            return localizedIn(code, "✓ Уведомление поставлено на этом компьютере");
        case AlertState::deferred:
            return localizedIn(code, "Поставится ближе к сроку (откройте приложение за день)");
        case AlertState::dayOff:
            return localizedIn(code, "День отмечен выходным — будильник снят");
        case AlertState::noPermission:
            return status.channel == QLatin1String("alarm")
                       ? localizedIn(code, "Не поставлен: нет разрешения на будильники")
                       : localizedIn(code, "Не поставлено: нет разрешения на уведомления");
        case AlertState::limit:
            return localizedIn(code, "Не поставлен: достигнут предел системы");
        case AlertState::failed:
            return localizedIn(code, "Не удалось поставить — Velmora попробует ещё раз");
        case AlertState::fired:
            return localizedIn(code, "Будильник прозвенел");
    }
    // The switch has no default; a state outside the listed ones gives an empty text.
    return {};
}

QString statusLabel(const ReminderAlertStatus& status) {
    return statusLabel(status, languageOfLocale(TextContext::current().locale));
}

}  // namespace ReminderText

}  // namespace tavlin
