/*
 * Couples the drafts of one entry editor, so that an edit in one section reaches the others. The
 * constructor reads the stored rule against the entry's day and keeps that reading as the baseline
 * for telling an edited rule from an untouched one. A change of the schedule fields runs through
 * scheduleEdited, which refreshes the conflict interval and the repeat start before it signals the
 * host.
 */
#include "schedule_editors/editor_schedule_sections.h"

#include "app/language_state.h"

namespace tavlin {

namespace {

// An instant is turned into a day in the given calendar, so the same instant can yield different
// days on two devices. A timing that is neither all-day nor timed has no day.
std::optional<LocalDate> dayOf(const ItemTiming& timing, const Calendar& calendar) {
    if (const auto* day = timing.asAllDay()) return day->date;
    if (const auto* at = timing.asAt()) return LocalDate::fromInstant(at->instant, calendar);
    return std::nullopt;
}

std::optional<QTimeZone> zoneOf(const ItemTiming& timing, const Calendar& calendar) {
    const auto* at = timing.asAt();
    if (!at) return std::nullopt;
    // A zone name that cannot be resolved falls back to the calendar's zone, so a timed entry
    // still gets one.
    if (auto zone = Calendar::zoneNamed(at->timeZone)) return zone;
    return calendar.timeZone();
}

}  // namespace

EditorScheduleSections::EditorScheduleSections(Entry entry, Clock clock, Calendar calendar, QObject* parent)
    : QObject(parent),
      calendar_(calendar),
      fields_(ScheduleDraft(entry.timing, entry.durationMin, clock(), calendar), entry.kind, calendar),
      repeat_(RepeatDraft(clock(), calendar), LocalDate::fromInstant(clock(), calendar),
              TextContext{LanguageState::shared().locale(), calendar}),
      conflicts_(clock, calendar),
      readDraft_(clock(), calendar),
      excluding_(std::move(entry.excluding)) {
    // An entry without a date reads its rule against today (the rows are hidden until a date is given).
    readStart_ = dayOf(entry.timing, calendar).value_or(LocalDate::fromInstant(clock(), calendar));
    readDraft_ = RepeatDraft::read(entry.rrule, readStart_, zoneOf(entry.timing, calendar), clock(), calendar);
    repeat_.setDraft(readDraft_);
    repeat_.setStart(readStart_);
    // Taken before the connections below, so later changes are compared with the state just read.
    lastRule_ = editedRule();
    conflicts_.setTask(fields_.draft().taskInterval(fields_.kind(), calendar_), excluding_);

    connect(&fields_, &ScheduleFieldsModel::changed, this, &EditorScheduleSections::scheduleEdited);
    connect(&repeat_, &RepeatSectionModel::changed, this, [this] {
        const auto rule = editedRule();
        if (rule == lastRule_) return;
        lastRule_ = rule;
        Q_EMIT repeatChanged();
    });
}

void EditorScheduleSections::scheduleEdited() {
    conflicts_.setTask(fields_.draft().taskInterval(fields_.kind(), calendar_), excluding_);
    // Without a date the repeat section keeps its last start.
    if (const auto start = repeatStart()) repeat_.setStart(*start);
    // The zone of the series follows the timing, so the rule may change with it.
    const auto rule = editedRule();
    // If setStart already signalled a new rule through the repeat section, lastRule_ matches here
    // and repeatChanged is not emitted twice.
    if (rule != lastRule_) {
        lastRule_ = rule;
        Q_EMIT repeatChanged();
    }
    Q_EMIT scheduleChanged();
}

void EditorScheduleSections::setKind(ItemKind kind) {
    if (kind == fields_.kind()) return;
    fields_.setKind(kind);  // changed -> scheduleEdited
}

void EditorScheduleSections::observeBusy(AppModel* model) {
    conflicts_.observeBusy(model);
}

std::optional<LocalDate> EditorScheduleSections::repeatStart() const {
    return dayOf(timing(), calendar_);
}

std::optional<QTimeZone> EditorScheduleSections::seriesZone() const {
    return zoneOf(timing(), calendar_);
}

std::optional<std::optional<RRule>> EditorScheduleSections::editedRule() const {
    // The outer nullopt means unedited; an engaged value holding nullopt means the repeat was
    // removed.
    if (repeat_.draft() == readDraft_ && repeat_.start() == readStart_) return std::nullopt;
    return repeat_.draft().rule(repeat_.start(), seriesZone(), calendar_);
}

}  // namespace tavlin
