#pragma once

#include "app/app_model.h"
#include "app/time_texts.h"
#include "records/calendar.h"
#include "records/item.h"
#include "schedule_editors/conflict_section_model.h"
#include "schedule_editors/repeat_section_model.h"
#include "schedule_editors/schedule_fields_model.h"
#include "scheduling/rrule.h"

#include <QObject>
#include <QTimeZone>

#include <functional>
#include <optional>

namespace tavlin {

// The schedule, repeat and conflict sections of one entry editor, kept together: the schedule rows' draft
// is the one the conflict warning moves and whose day the repeat is read against; the task interval of the
// draft feeds the conflict warning. The host (the item editor) reads back `timing`/`durationMin` when
// `scheduleChanged` and `editedRule` when `repeatChanged`. GUI thread; the clock and calendar are the
// device's in the app.
class EditorScheduleSections : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<Instant()>;

    struct Entry {
        ItemTiming timing;
        std::optional<int64_t> durationMin;
        std::optional<QString> rrule;  // the stored rule text
        ItemKind kind = ItemKind::reminder;
        std::optional<QString> excluding;  // the edited occurrence's id (none for a new entry)
    };

    EditorScheduleSections(Entry entry, Clock clock, Calendar calendar, QObject* parent = nullptr);

    ScheduleFieldsModel& fields() { return fields_; }
    RepeatSectionModel& repeat() { return repeat_; }
    ConflictSectionModel& conflicts() { return conflicts_; }

    void setKind(ItemKind kind);
    // Starts the conflict warning's busy observation on the model's store.
    void observeBusy(AppModel* model);

    ItemTiming timing() const { return fields_.timing(); }
    int64_t durationMin() const { return fields_.draft().durationMin; }
    // The day the repeat starts from: the edited date's day (none without a date).
    std::optional<LocalDate> repeatStart() const;
    // The zone a series of the edited timing is written in: the instant's zone, none without a time.
    std::optional<QTimeZone> seriesZone() const;
    // The rule to store: absent while neither the repeat rows nor the start day were changed (the stored rule
    // stands as it is); else the draft's rule for the current start and zone (none: no repeat). An until end is
    // never before the start day, so moving the start past it keeps the series alive.
    std::optional<std::optional<RRule>> editedRule() const;

Q_SIGNALS:
    void scheduleChanged();
    void repeatChanged();

private:
    void scheduleEdited();

    Calendar calendar_;
    ScheduleFieldsModel fields_;
    RepeatSectionModel repeat_;
    ConflictSectionModel conflicts_;
    RepeatDraft readDraft_;
    LocalDate readStart_;
    std::optional<QString> excluding_;
    std::optional<std::optional<RRule>> lastRule_;
};

}  // namespace tavlin
