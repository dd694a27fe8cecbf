#pragma once

#include "app/store_observation.h"
#include "records/entity_id.h"
#include "records/trigger_reminder.h"

#include <QObject>
#include <QSettings>

#include <functional>
#include <vector>

namespace tavlin {

class AppModel;

// The place and car-connection triggers of one entry. For a saved item (`saved`) the list follows the store
// and every change is written at once; for an entry still being composed it edits a list the entry's sheet
// owns and saves with the item. A car trigger of an event the pending list already holds is refused; a saved
// item takes every one it is given. The car set-up help comes by itself after the first car trigger. GUI thread.
class TriggerRowsModel : public QObject {
    Q_OBJECT
public:
    static inline const QString setupShownKey = QStringLiteral("tavlin.carplay.setupShown");
    enum class Mode { saved, pending };

    // `defaults`: where the help's flag lives (the standard defaults in the application).
    TriggerRowsModel(AppModel* model, EntityID itemId, Mode mode, QSettings& defaults, std::function<Instant()> now,
                     QObject* parent = nullptr);
    ~TriggerRowsModel() override;

    // Saved: starts the store observation (once per item).
    void observe();

    Mode mode() const { return mode_; }
    const EntityID& itemId() const { return itemId_; }
    const std::vector<TriggerReminder>& triggers() const { return triggers_; }
    // Pending: the list the entry's sheet saves; replaced by the sheet when it wants.
    void setTriggers(std::vector<TriggerReminder> triggers);

    void addCarPlay(TriggerEvent event);
    // A place trigger from the place picker: written (saved) or appended (pending).
    void addPlace(const TriggerReminder& trigger);
    // Saved: deletes in the store (no confirmation); pending: removes every trigger with this id from the list.
    void remove(const EntityID& triggerId);
    // Saved: the list's delete action for several positions, each deletion a task of its own.
    void removeAt(QList<int> positions);
    void showHelp();   // "Как настроить CarPlay…": whatever the flag holds
    void helpShown();  // the help sheet sets the flag when shown

    // The symbol of a trigger's event.
    static QString symbol(TriggerEvent event);
    // Where a saved trigger fires, in the interface language: places only on the phone; the car also here, when
    // the person's automation runs the command for its event.
    static QString firesWhere(TriggerEvent event);

Q_SIGNALS:
    void changed();
    void helpRequested();

private:
    TriggerReminder carTrigger(TriggerEvent event) const;

    AppModel* model_;
    EntityID itemId_;
    Mode mode_;
    QSettings& defaults_;
    std::function<Instant()> now_;
    std::vector<TriggerReminder> triggers_;
    StoreObservation<std::vector<TriggerReminder>> observation_;
};

}  // namespace tavlin
