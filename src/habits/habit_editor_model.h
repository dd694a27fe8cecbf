#pragma once

#include "platform/clock.h"
#include "records/clock_time.h"
#include "records/habit.h"
#include "records/habit_stage.h"
#include "records/habit_task.h"
#include "records/local_date.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>
#include <set>
#include <vector>

namespace tavlin {

class AppModel;

// The habit editor's state and rules, without widgets: the edited habit, its schedule (every day or chosen
// weekdays), reminder times, and for a programme its stages and undated tasks, loaded when it opens and
// stored on save. An existing habit can be saved only once its stages and tasks have loaded, so a failed or
// unfinished load never replaces them with empty lists. A save writes only what the editor changed: the
// stored rule stays unless the schedule was changed here, and fields changed elsewhere meanwhile (archive,
// order, icon) are kept. GUI thread.
class HabitEditorModel : public QObject {
    Q_OBJECT
public:
    enum class Load { loading, loaded, failed };

    static constexpr int maxTimesPerDay = 10;
    static constexpr int defaultChallengeDays = 30;
    static constexpr int defaultGoalDays = 20;
    static constexpr int defaultStageDays = 14;
    static const std::vector<int>& durationChoices();    // 5 … 90 minutes (none comes first in the picker)
    static const std::vector<int>& taskMinuteChoices();  // 5 … 60
    static const QStringList& iconChoices();

    HabitEditorModel(AppModel* model, std::optional<Habit> habit, Clock& clock = Clock::system(),
                     QObject* parent = nullptr);

    // The first display: reads the stages and undated tasks of an existing habit (once).
    void load();
    Load loadState() const { return load_; }
    bool isNew() const { return !original_; }
    QString title() const;  // of the sheet: "Новая привычка" / "Привычка"

    const Habit& habit() const { return habit_; }
    void setTitle(const QString& title);
    void setKind(HabitKind kind);
    void setTimesPerDay(int64_t times);
    void setMinutes(std::optional<int64_t> minutes);
    void setStartDate(const LocalDate& date);
    // A challenge's length or a habit to quit's goal; reading gives the default while unset.
    int64_t length(int64_t fallback) const { return habit_.lengthDays.value_or(fallback); }
    void setLength(int64_t days);
    bool goalEnabled() const { return habit_.lengthDays.has_value(); }
    void setGoalEnabled(bool on);
    void setIcon(const QString& symbol);
    void setNote(const QString& note);
    QString kindHint() const;

    bool everyDay() const { return everyDay_; }
    void setEveryDay(bool on);
    const std::set<Weekday>& weekdays() const { return weekdays_; }
    void toggleWeekday(Weekday day);

    const std::vector<ClockTime>& reminders() const { return reminders_; }
    void addReminder();
    void setReminder(size_t index, ClockTime time);
    void removeReminder(size_t index);

    // The programme: stages and undated tasks, edited in memory.
    const std::vector<HabitStage>& stages() const { return stages_; }
    const std::vector<HabitTask>& tasks() const { return tasks_; }
    int stageNumber(const EntityID& stageId) const;
    void addStage();
    void removeStage(const EntityID& stageId);
    void setStageTitle(const EntityID& stageId, const QString& title);
    void setStageLimited(const EntityID& stageId, bool limited);
    void setStageDays(const EntityID& stageId, int64_t days);
    void addTask(std::optional<EntityID> stageId);
    void removeTask(const EntityID& taskId);
    void setTaskTitle(const EntityID& taskId, const QString& title);
    void setTaskMinutes(const EntityID& taskId, std::optional<int64_t> minutes);

    bool canSave() const;
    bool isSaving() const { return saving_; }
    void save();

    // What a save stores, worked out from the editor's state: the habit as the form leaves it, and the
    // programme's stages and tasks (empty for the other kinds).
    Habit savedHabit() const;
    std::vector<HabitStage> savedStages() const;
    std::vector<HabitTask> savedTasks() const;

    // The stored habit with the fields `edited` changes against `opened` taken over (the rule, reminder
    // times, and every other field the editor shows); what nobody edited here stays as stored.
    static Habit merged(const Habit& stored, const Habit& opened, const Habit& edited);

Q_SIGNALS:
    void changed();
    void programmeChanged();
    void closeRequested();

private:
    Instant now() const;
    HabitStage* stage(const EntityID& id);
    HabitTask* task(const EntityID& id);
    void touch();

    QPointer<AppModel> model_;
    Clock& clock_;
    std::optional<Habit> original_;
    Habit habit_;
    std::set<Weekday> weekdays_;
    bool everyDay_ = true;
    bool scheduleEdited_ = false;
    std::vector<ClockTime> reminders_;
    std::vector<HabitStage> stages_;
    std::vector<HabitTask> tasks_;
    Load load_ = Load::loading;
    bool loadStarted_ = false;
    bool saving_ = false;
};

}  // namespace tavlin
