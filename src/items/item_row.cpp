/*
 * Turns an occurrence into the symbols and texts of its row. Several results hinge on isSeriesRow:
 * a series has no done button or done action, and its dated second line is a rule summary instead
 * of a time. That summary comes from one process-wide function, which setRepeatSummary has to
 * install before subtitle can use it; nothing else is kept between calls.
 */
#include "items/item_row.h"

#include "app/localized.h"
#include "items/row_texts.h"

namespace tavlin::ItemRow {

namespace {

// A function-local static is built on first use, so setting it at start-up does not depend on the
// initialization order of other files.
RepeatSummary& repeatSummary() {
    static RepeatSummary summary;
    return summary;
}

}  // namespace

// An occurrence of a repeating item that has an original start is a single repetition, so it
// counts as an ordinary row and can be marked done.
bool isSeriesRow(const Occurrence& occurrence) {
    return occurrence.stored().rrule.has_value() && !occurrence.original;
}

bool hasDoneButton(const Occurrence& occurrence) {
    return !isSeriesRow(occurrence);
}

Symbol doneControl(const Occurrence& occurrence) {
    if (isSeriesRow(occurrence)) return {QStringLiteral("repeat.circle"), Tint::secondary, localized("Повторяется")};
    if (occurrence.status() == ItemStatus::done) {
        return {QStringLiteral("checkmark.circle.fill"), Tint::ok, localized("Вернуть в работу")};
    }
    return {QStringLiteral("circle"), Tint::secondary, localized("Отметить сделанным")};
}

QString durationSuffix(const Item& item, const TextContext& context) {
    if (item.kind != ItemKind::task || !item.durationMin) return {};
    return QStringLiteral(" \u00B7 ") + durationText(*item.durationMin, context);
}

void setRepeatSummary(RepeatSummary summary) {
    repeatSummary() = std::move(summary);
}

QString subtitle(const Occurrence& occurrence, Detail detail, const TextContext& context) {
    const Item& item = occurrence.item();
    const auto* at = item.timing.asAt();
    const auto* allDay = item.timing.asAllDay();
    switch (detail) {
        case Detail::created:
            return RowTexts::dayMonthTime(item.createdAt, context);
        case Detail::time:
            // Without a time of day there is nothing to show here, so the line stays empty even
            // for a task with a duration.
            if (at) return RowTexts::time(at->instant, context) + durationSuffix(item, context);
            return {};
        case Detail::dateTime:
            if (isSeriesRow(occurrence)) {
                const RepeatSummary& summary = repeatSummary();
                const std::optional<Instant> start = scheduledDate(item, context.calendar);
                if (!summary || !start) return {};
                const std::optional<RRule> rule = RRule::fromString(*item.rrule);
                // A rule text that does not parse leaves the row without a second line.
                if (!rule) return {};
                return summary(*rule, LocalDate::fromInstant(*start, context.calendar), context);
            }
            if (at) return RowTexts::dayMonthTime(at->instant, context) + durationSuffix(item, context);
            if (allDay) return RowTexts::dayMonth(allDay->date.startOfDay(context.calendar), context);
            return {};
    }
    return {};
}

std::vector<Symbol> icons(const Occurrence& occurrence, const std::vector<AttachmentKind>& attachmentKinds) {
    std::vector<Symbol> symbols;
    for (AttachmentKind kind : attachmentKinds) {
        switch (kind) {
            case AttachmentKind::audio:
                symbols.push_back({QStringLiteral("waveform"), Tint::secondary, localized("Голос")});
                break;
            case AttachmentKind::photo:
                symbols.push_back({QStringLiteral("photo"), Tint::secondary, localized("Фото")});
                break;
            case AttachmentKind::file:
                symbols.push_back({QStringLiteral("paperclip"), Tint::secondary, localized("Файл")});
                break;
        }
    }
    if (occurrence.stored().rrule)
        symbols.push_back({QStringLiteral("repeat"), Tint::secondary, localized("Повторяется")});
    // The kind symbol has to stay last: ItemRowGeometry gives the last icon the full size and the
    // others the caption size. A repeating task with a photo yields photo, repeat, calendar.
    switch (occurrence.stored().kind) {
        case ItemKind::note:
            symbols.push_back({QStringLiteral("note.text"), Tint::note, {}});
            break;
        case ItemKind::reminder:
            symbols.push_back({QStringLiteral("bell"), Tint::accent, {}});
            break;
        case ItemKind::task:
            symbols.push_back({QStringLiteral("calendar"), Tint::event, {}});
            break;
    }
    return symbols;
}

// Tests the same two conditions in the same order as doneControl, so the action and the control
// agree for a row.
std::optional<DoneAction> doneAction(const Occurrence& occurrence) {
    if (isSeriesRow(occurrence)) return std::nullopt;
    if (occurrence.status() == ItemStatus::done)
        return DoneAction{localized("Вернуть"), QStringLiteral("arrow.uturn.backward")};
    return DoneAction{localized("Сделано"), QStringLiteral("checkmark")};
}

}  // namespace tavlin::ItemRow
