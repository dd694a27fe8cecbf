#pragma once

#include "platform/clock.h"
#include "platform/geocoder.h"
#include "records/trigger_reminder.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavlin {

class AppModel;

// Where this computer is, asked once at a time. Implementations hand their answer to `located`, on the GUI
// thread; a failure or a refusal sends nothing.
class PositionProvider : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void requestOnce() = 0;
    // The last position the system already knows, without asking for a new one.
    virtual std::optional<Coordinate> lastKnown() const { return std::nullopt; }

Q_SIGNALS:
    void located(Coordinate coordinate);
};

// The sheet that makes a place trigger: a search (a third of a second after the last keystroke, or at once),
// the places used before, the current position, or the map's centre; a name, arrive or leave, a radius. Only
// the answer to the latest search is shown, and recent places whose coordinates are missing or out of range are
// not offered. GUI thread.
class PlacePickerModel : public QObject {
    Q_OBJECT
public:
    static constexpr std::array<int64_t, 5> radiusChoices{100, 150, 300, 500, 1000};
    static constexpr size_t resultLimit = 8;
    static constexpr int64_t recentLimit = 8;
    static constexpr int debounceMs = 350;
    static constexpr Coordinate fallbackCentre{55.7558, 37.6173};

    using PickHandler = std::function<void(const TriggerReminder&)>;

    // `geocoder`: none when the person configured no provider (no search, no address look-up).
    // `onPick`: for an entry not saved yet, receives the trigger instead of the store.
    PlacePickerModel(AppModel* model, EntityID itemId, PickHandler onPick, Geocoder* geocoder,
                     PositionProvider* position, Clock& clock, std::function<Instant()> now, QObject* parent = nullptr);
    ~PlacePickerModel() override;

    static QString radiusLabel(int64_t metres);
    // Places used before that can be offered again: both coordinates present and in range.
    static std::vector<TriggerReminder> offerable(const std::vector<TriggerReminder>& recent);

    // Reads the recent places from the store (an error leaves the list empty).
    QCoro::Task<void> loadRecent();

    const QString& query() const { return query_; }
    void setQuery(const QString& query);  // searches after the pause
    void search();                        // at once (Return)
    const std::vector<Placemark>& results() const { return results_; }
    const std::vector<TriggerReminder>& recent() const { return recent_; }
    bool hasGeocoder() const { return geocoder_ != nullptr; }

    const QString& name() const { return name_; }
    void setName(const QString& name);
    const std::optional<Coordinate>& coordinate() const { return coordinate_; }
    int64_t radius() const { return radius_; }
    void setRadius(int64_t radius);
    TriggerEvent event() const { return event_; }
    void setEvent(TriggerEvent event);
    bool canSave() const { return coordinate_.has_value(); }

    // Where the map should move to (with the width of the region in metres); the map answers with cameraStopped.
    const std::optional<std::pair<Coordinate, double>>& camera() const { return camera_; }

    void pickResult(size_t index);
    void pickRecent(size_t index);
    void pick(const QString& name, Coordinate coordinate, bool keep);
    void useCurrent();
    // The map came to rest with this centre.
    void cameraStopped(Coordinate centre);
    // The trigger made (and handed over or written); none while no place is known.
    std::optional<TriggerReminder> save();

    // The search and look-up tasks still running (tests wait for them).
    int pending() const { return pending_; }

Q_SIGNALS:
    void changed();
    void cameraRequested();

private:
    QCoro::Task<void> runSearch(QString text, int generation);
    QCoro::Task<void> lookUpAddress(Coordinate coordinate);

    QPointer<AppModel> model_;
    EntityID itemId_;
    PickHandler onPick_;
    Geocoder* geocoder_;
    QPointer<PositionProvider> position_;
    Clock& clock_;
    std::function<Instant()> now_;
    std::unique_ptr<ClockTimer> debounce_;
    QString query_;
    std::vector<Placemark> results_;
    std::vector<TriggerReminder> recent_;
    QString name_;
    std::optional<Coordinate> coordinate_;
    int64_t radius_ = 150;
    TriggerEvent event_ = TriggerEvent::arrive;
    bool keepName_ = false;
    std::optional<std::pair<Coordinate, double>> camera_;
    std::optional<Coordinate> lastPosition_;
    int searchGeneration_ = 0;
    int lookUpGeneration_ = 0;
    int pending_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tavlin
