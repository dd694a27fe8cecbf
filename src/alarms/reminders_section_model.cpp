/*
 * Keeps the state behind one item's reminder list: the reminders, one status for each reminder
 * that has any, and the exact date being picked. observe() subscribes to the store, and each
 * delivery lands in applyReminders() or applyStatuses(), which replace the kept values and emit
 * changed(). User actions go the other way, as writes through AppModel::perform or calls to the
 * engine. Those writes leave the kept list as it is, so their effect shows with a later delivery.
 */
#include "alarms/reminders_section_model.h"

#include "alerts/alert_status_builder.h"
#include "alerts/reminder_engine.h"
#include "app/app_model.h"

#include <QCoroTask>

#include <limits>

namespace tavlin {

// Reduces the records of each reminder to the one to show: that of the given occurrence, else the
// first problem, else the earliest alert not yet past, else the first record. With now at 1000 and
// fire times 900, 1500 and 1200, none a problem, 1200 is picked; if 900 stood alone, the last rule
// would pick it.
QHash<EntityID, ReminderAlertStatus> RemindersSectionModel::shownStatuses(
    const std::vector<ReminderAlertStatus>& statuses, const std::optional<OccurrenceStart>& occurrence, Instant now) {
    // Groups in order of first appearance, records in their order within each.
    std::vector<EntityID> order;
    QHash<EntityID, std::vector<const ReminderAlertStatus*>> groups;
    for (const ReminderAlertStatus& status : statuses) {
        auto found = groups.find(status.reminderId);
        if (found == groups.end()) {
            order.push_back(status.reminderId);
            found = groups.insert(status.reminderId, {});
        }
        found->push_back(&status);
    }
    const double distantFuture = std::numeric_limits<double>::infinity();
    const auto fireSeconds = [&](const ReminderAlertStatus* status) {
        return status->fireAt ? status->fireAt->seconds : distantFuture;
    };

    QHash<EntityID, ReminderAlertStatus> chosen;
    for (const EntityID& id : order) {
        const auto& group = groups[id];
        const ReminderAlertStatus* pick = nullptr;
        if (occurrence) {
            for (const auto* status : group) {
                if (status->occurrence == occurrence) {
                    pick = status;
                    break;
                }
            }
        }
        if (!pick) {
            for (const auto* status : group) {
                if (isProblem(status->state)) {
                    pick = status;
                    break;
                }
            }
        }
        if (!pick) {
            for (const auto* status : group) {
                // A record without a fire time counts as infinitely late, so it is not skipped as
                // past but loses to a finite time. The comparison below is strict, so of two equal
                // times the first record stays.
                if (fireSeconds(status) < now.seconds) continue;
                if (!pick || fireSeconds(status) < fireSeconds(pick)) pick = status;
            }
        }
        if (!pick) pick = group.front();
        chosen.insert(id, *pick);
    }
    return chosen;
}

// exactDate_ calls now_ because the parameter has been moved from by then. Members are initialised
// in the order the class declares them, so now_ must be declared before exactDate_, and the
// function passed in must not be empty.
RemindersSectionModel::RemindersSectionModel(AppModel* model, EntityID itemId, ItemTiming timing,
                                             std::optional<OccurrenceStart> occurrence, std::function<Instant()> now,
                                             QObject* parent)
    : QObject(parent),
      model_(model),
      itemId_(std::move(itemId)),
      timing_(std::move(timing)),
      occurrence_(std::move(occurrence)),
      now_(std::move(now)),
      exactDate_(now_() + 3600),
      remindersObservation_(model, this, [this](const std::vector<Reminder>& list) { applyReminders(list); }),
      statusesObservation_(model, this, [this](const std::vector<ReminderAlertStatus>& list) { applyStatuses(list); }) {
}

RemindersSectionModel::~RemindersSectionModel() = default;

void RemindersSectionModel::observe() {
    const QString key = itemId_.toString();
    const EntityID id = itemId_;
    remindersObservation_.observe(key, [id](const TavlinStore& store, Executor executor, auto onValue, auto onError) {
        return store.observeReminders(id, std::move(executor), std::move(onValue), std::move(onError));
    });
    statusesObservation_.observe(key, [id](const TavlinStore& store, Executor executor, auto onValue, auto onError) {
        return store.observeAlertStatuses(id, std::move(executor), std::move(onValue), std::move(onError));
    });
}

void RemindersSectionModel::setTiming(ItemTiming timing) {
    // An unchanged timing emits nothing, which spares the listeners a full rebuild.
    if (timing_ == timing) return;
    timing_ = std::move(timing);
    Q_EMIT changed();
}

std::optional<ReminderAlertStatus> RemindersSectionModel::status(const EntityID& reminderId) const {
    const auto found = statuses_.find(reminderId);
    if (found == statuses_.end()) return std::nullopt;
    return *found;
}

void RemindersSectionModel::applyReminders(const std::vector<Reminder>& reminders) {
    reminders_ = reminders;
    Q_EMIT changed();
}

void RemindersSectionModel::applyStatuses(const std::vector<ReminderAlertStatus>& statuses) {
    statuses_ = shownStatuses(statuses, occurrence_, now_());
    // Worked out from the full list and not from statuses_, where a fired alarm may have given way
    // to another record of the same reminder.
    canSnoozeAgain_ = !AlertStatusBuilder::firedAlarms(statuses, itemId_).empty();
    Q_EMIT changed();
}

void RemindersSectionModel::allowPermissionPrompts() {
    if (model_ && model_->engine()) model_->engine()->allowPermissionPrompts();
}

void RemindersSectionModel::add(const ReminderTrigger& trigger) {
    Reminder reminder;
    reminder.id = EntityID::generate(now_());
    reminder.itemId = itemId_;
    reminder.trigger = trigger;
    reminder.level = ReminderLevel::notify;
    reminder.updatedAt = now_();
    allowPermissionPrompts();
    if (model_) model_->perform([reminder](const TavlinStore& store) { store.createReminder(reminder); });
}

void RemindersSectionModel::addOffset(int64_t minutes) {
    add(ReminderTrigger::offset(minutes));
}

void RemindersSectionModel::openExact() {
    exactDate_ = now_() + 3600;
    pickingExact_ = true;
    Q_EMIT changed();
}

void RemindersSectionModel::cancelExact() {
    pickingExact_ = false;
    Q_EMIT changed();
}

void RemindersSectionModel::confirmExact() {
    pickingExact_ = false;
    // exactDate_ is read after this signal, so a listener must leave it alone. RemindersSection
    // does: its rebuild() touches the picker only while pickingExact() is true.
    Q_EMIT changed();
    add(ReminderTrigger::at(exactDate_));
}

void RemindersSectionModel::deleteAt(QList<int> positions) {
    std::sort(positions.begin(), positions.end());
    // Positions become ids at once, as the list may be replaced before the operation runs. With
    // three reminders, {2, 0, 9} is sorted to 0, 2, 9 and yields the ids at 0 and 2; 9 is out of
    // range and dropped.
    std::vector<EntityID> ids;
    for (int position : positions) {
        if (position >= 0 && size_t(position) < reminders_.size()) ids.push_back(reminders_[size_t(position)].id);
    }
    if (ids.empty() || !model_) return;
    model_->perform([ids](const TavlinStore& store) {
        for (const EntityID& id : ids) store.deleteReminder(id);  // the first failure ends the operation
    });
}

void RemindersSectionModel::snoozeAgain(int64_t minutes) {
    if (!model_ || !model_->engine()) return;
    // The lambda captures nothing and takes its values as parameters: these are copied into the
    // coroutine frame, while captures would die with the temporary lambda and be gone after a
    // suspension.
    [](QPointer<AppModel> model, EntityID itemId, int64_t minutes) -> QCoro::Task<void> {
        std::exception_ptr error;
        try {
            co_await model->engine()->snoozeAgain(itemId, minutes);
        } catch (...) {
            error = std::current_exception();
        }
        // The model may be destroyed during the wait, so the guarded pointer is tested again
        // before the error is reported.
        if (error && model) model->report(error);
    }(QPointer<AppModel>(model_), itemId_, minutes);
}

void RemindersSectionModel::setImportant(const Reminder& reminder, bool on) {
    Reminder copy = reminder;
    copy.level = on ? ReminderLevel::alarm : ReminderLevel::notify;
    // Only switching to an alarm asks for permission; going back to a plain notification just
    // saves the level.
    if (on) allowPermissionPrompts();
    if (model_) model_->perform([copy](const TavlinStore& store) { store.updateReminder(copy); });
}

bool RemindersSectionModel::undecided(const std::optional<ReminderAlertStatus>& status) const {
    if (!model_ || !model_->engine()) return false;
    const ReminderEngine& engine = *model_->engine();
    // The alarm channel has a permission of its own; another channel, or no status at all, is
    // judged by the notification permission.
    if (status && status->channel == QLatin1String("alarm")) {
        return engine.alarmPermission() == PermissionState::notDetermined;
    }
    return engine.notificationPermission() == PermissionState::notDetermined;
}

std::optional<AlarmDeliveryMonitor::Line> RemindersSectionModel::line(const Reminder& reminder) const {
    if (!model_ || !model_->delivery()) return std::nullopt;
    return model_->delivery()->line(reminder);
}

}  // namespace tavlin
