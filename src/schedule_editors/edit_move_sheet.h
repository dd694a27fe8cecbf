#pragma once

#include "schedule_editors/day_off_sheet_model.h"
#include "schedule_editors/schedule_fields_model.h"

#include <QDialog>

#include <functional>

class QLabel;

namespace tavlin {

class ScheduleFields;
class SheetCancelButton;
class SheetConfirmButton;

// The small sheet over the day-off sheet that chooses one move by hand: the entry's title, the schedule rows for
// its kind, Cancel and "Готово" (disabled without a date). "Готово" hands the timing and, for a task with a
// time, the duration to `onDone` and closes; Cancel closes without a result. Writes nothing itself.
class EditMoveSheet : public QDialog {
    Q_OBJECT
public:
    using Done = std::function<void(const ItemTiming& timing, std::optional<int64_t> durationMin)>;

    EditMoveSheet(MoveEdit edit, Calendar calendar, Done onDone, QWidget* parent = nullptr);

    ScheduleFieldsModel& fields() { return fields_; }
    ScheduleFields* fieldsView() const { return view_; }
    SheetConfirmButton* doneButton() const { return done_; }
    SheetCancelButton* cancelButton() const { return cancel_; }

private:
    void confirm();
    void sync();

    MoveEdit edit_;
    Calendar calendar_;
    Done onDone_;
    ScheduleFieldsModel fields_;
    ScheduleFields* view_;
    SheetConfirmButton* done_;
    SheetCancelButton* cancel_;
};

}  // namespace tavlin
