#include "schedule_editors/schedule_fields_model.h"

#include "app/localized.h"

namespace tavlin {

ScheduleFieldsModel::ScheduleFieldsModel(ScheduleDraft draft, ItemKind kind, Calendar calendar, QObject* parent)
    : QObject(parent), draft_(std::move(draft)), kind_(kind), calendar_(std::move(calendar)) {}

void ScheduleFieldsModel::update(const ScheduleDraft& draft) {
    if (draft == draft_) return;
    draft_ = draft;
    Q_EMIT changed();
}

void ScheduleFieldsModel::setDraft(const ScheduleDraft& draft) {
    update(draft);
}

void ScheduleFieldsModel::setKind(ItemKind kind) {
    if (kind == kind_) return;
    kind_ = kind;
    Q_EMIT changed();
}

void ScheduleFieldsModel::setHasDate(bool on) {
    ScheduleDraft draft = draft_;
    draft.hasDate = on;
    update(draft);
}

void ScheduleFieldsModel::setDay(const LocalDate& day) {
    const int64_t days = day.dayNumber() - this->day().dayNumber();
    if (days == 0) return;
    ScheduleDraft draft = draft_;
    // Whole days on the wall clock, so the time of day (and a day skipped and chosen again) stays as it was.
    draft.date = calendar_.addingDays(draft_.date, days).value_or(day.startOfDay(calendar_));
    update(draft);
}

void ScheduleFieldsModel::setHasTime(bool on) {
    ScheduleDraft draft = draft_;
    draft.hasTime = on;
    update(draft);
}

int ScheduleFieldsModel::hour() const {
    return int(calendar_.components(draft_.time).hour);
}
int ScheduleFieldsModel::minute() const {
    return int(calendar_.components(draft_.time).minute);
}

void ScheduleFieldsModel::setTimeOfDay(int hour, int minute) {
    const DateComponents now = calendar_.components(draft_.time);
    if (now.hour == hour && now.minute == minute) return;
    const auto time = calendar_.instant(now.year, now.month, now.day, hour, minute);
    if (!time) return;
    ScheduleDraft draft = draft_;
    // The seconds stay, so choosing the first time of day again gives back the time the draft was made with.
    draft.time = *time + double(now.second) + now.fraction;
    update(draft);
}

void ScheduleFieldsModel::setDurationMin(int64_t minutes) {
    ScheduleDraft draft = draft_;
    draft.durationMin = minutes;
    update(draft);
}

void ScheduleFieldsModel::moveTo(Instant start) {
    ScheduleDraft draft = draft_;
    draft.moveTo(start);
    update(draft);
}

QString ScheduleFieldsModel::footerText() {
    return localized("Без времени запись относится ко всему дню");
}

}  // namespace tavlin
