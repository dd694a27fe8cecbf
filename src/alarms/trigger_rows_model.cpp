/*
 * Keeps the trigger list of one entry and applies edits in one of two ways, chosen by the mode. In
 * saved mode an edit goes out as a store operation and the list stays as it is until the
 * observation delivers a new one; in pending mode the edit changes the list directly and emits a
 * change. Car help is requested by signal, and its flag is written only when the help reports that
 * it was shown.
 */
#include "alarms/trigger_rows_model.h"

#include "alerts/reminder_engine.h"
#include "app/app_model.h"
#include "app/localized.h"
#include "platform/settings_file.h"

#include <algorithm>

namespace tavlin {

TriggerRowsModel::TriggerRowsModel(AppModel* model, EntityID itemId, Mode mode, QSettings& defaults,
                                   std::function<Instant()> now, QObject* parent)
    : QObject(parent),
      model_(model),
      itemId_(std::move(itemId)),
      mode_(mode),
      defaults_(defaults),
      now_(std::move(now)),
      observation_(model, this, [this](const std::vector<TriggerReminder>& list) {
          triggers_ = list;
          Q_EMIT changed();
      }) {}

TriggerRowsModel::~TriggerRowsModel() = default;

void TriggerRowsModel::observe() {
    // A delivery from the store would overwrite the list that a pending entry is still composing.
    if (mode_ != Mode::saved) return;
    const EntityID id = itemId_;
    observation_.observe(id.toString(), [id](const TavlinStore& store, Executor executor, auto onValue, auto onError) {
        return store.observeTriggers(id, std::move(executor), std::move(onValue), std::move(onError));
    });
}

void TriggerRowsModel::setTriggers(std::vector<TriggerReminder> triggers) {
    triggers_ = std::move(triggers);
    Q_EMIT changed();
}

// Builds the record in memory only. Fields not set here, such as placeName, keep their defaults.
TriggerReminder TriggerRowsModel::carTrigger(TriggerEvent event) const {
    TriggerReminder trigger;
    trigger.id = EntityID::generate(now_());
    trigger.itemId = itemId_;
    trigger.event = event;
    trigger.updatedAt = now_();
    return trigger;
}

void TriggerRowsModel::addCarPlay(TriggerEvent event) {
    // Compares events, not ids, since a new trigger gets an id of its own. A list holding
    // carplayConnect still takes carplayDisconnect.
    if (mode_ == Mode::pending &&
        std::any_of(triggers_.begin(), triggers_.end(), [&](const TriggerReminder& t) { return t.event == event; })) {
        return;  // already in the entry's list: nothing added, no help
    }
    // Comes after the duplicate check, so a refused trigger does not open the way to permission
    // prompts.
    if (model_ && model_->engine()) model_->engine()->allowPermissionPrompts();
    const TriggerReminder trigger = carTrigger(event);
    if (mode_ == Mode::saved) {
        if (model_) model_->perform([trigger](const TavlinStore& store) { store.addTrigger(trigger); });
    } else {
        triggers_.push_back(trigger);
        Q_EMIT changed();
    }
    // The flag is not set here: help that was requested but did not get as far as helpShown is
    // requested again with the next car trigger.
    if (!defaults_.value(setupShownKey).toBool()) Q_EMIT helpRequested();
}

// Unlike addCarPlay, this accepts a second trigger of the same event, as each can name a different
// place.
void TriggerRowsModel::addPlace(const TriggerReminder& trigger) {
    if (mode_ == Mode::saved) {
        if (model_) model_->perform([trigger](const TavlinStore& store) { store.addTrigger(trigger); });
        return;
    }
    triggers_.push_back(trigger);
    Q_EMIT changed();
}

void TriggerRowsModel::remove(const EntityID& triggerId) {
    if (mode_ == Mode::saved) {
        if (model_) model_->perform([triggerId](const TavlinStore& store) { store.deleteTrigger(triggerId); });
        return;
    }
    std::erase_if(triggers_, [&](const TriggerReminder& t) { return t.id == triggerId; });
    Q_EMIT changed();
}

// Positions become ids before anything is removed, because a pending removal shifts the rows
// behind it. With A, B, C and positions 0 and 1, removing by position would take A and then C.
void TriggerRowsModel::removeAt(QList<int> positions) {
    std::sort(positions.begin(), positions.end());
    std::vector<EntityID> ids;
    for (int position : positions) {
        // Positions outside the list are skipped. In pending mode a repeated one yields its id
        // twice, and the second removal finds nothing.
        if (position >= 0 && size_t(position) < triggers_.size()) ids.push_back(triggers_[size_t(position)].id);
    }
    for (const EntityID& id : ids) remove(id);
}

void TriggerRowsModel::showHelp() {
    Q_EMIT helpRequested();
}

void TriggerRowsModel::helpShown() {
    defaults_.setValue(setupShownKey, true);
    Settings::save(defaults_);
}

QString TriggerRowsModel::symbol(TriggerEvent event) {
    switch (event) {
        case TriggerEvent::arrive:
            return QStringLiteral("location.fill");
        case TriggerEvent::leave:
            return QStringLiteral("location.slash");
        case TriggerEvent::carplayConnect:
            return QStringLiteral("car.fill");
        case TriggerEvent::carplayDisconnect:
            return QStringLiteral("car");
    }
    return {};
}

QString TriggerRowsModel::firesWhere(TriggerEvent event) {
    switch (event) {
        case TriggerEvent::arrive:
        case TriggerEvent::leave:
            return localized("Сработает на iPhone");
        case TriggerEvent::carplayConnect:
            // The command is inserted after the text is localized, so it reads the same in every
            // language.
            return localized("Сработает на iPhone и на этом компьютере по команде «%1»")
                .arg(QStringLiteral("velmora car connect"));
        case TriggerEvent::carplayDisconnect:
            return localized("Сработает на iPhone и на этом компьютере по команде «%1»")
                .arg(QStringLiteral("velmora car disconnect"));
    }
    return {};
}

}  // namespace tavlin
