/*
 * Holds the state of choosing a place and turns it into a TriggerReminder. A search result, a
 * recent place or a located position goes through pick, which asks the map to move; the map
 * answers through cameraStopped, whose centre becomes the coordinate. Searches and address
 * look-ups are coroutines: each carries a generation number, so an answer overtaken by a newer
 * request is dropped, and a copy of alive_, so it stops once the model is gone. Views follow
 * through changed and cameraRequested.
 */
#include "alarms/place_picker_model.h"

#include "alerts/reminder_engine.h"
#include "app/app_model.h"
#include "app/language_state.h"
#include "app/localized.h"
#include "app/measure_texts.h"

#include <QCoroFuture>
#include <QtConcurrent>

#include <cmath>

namespace tavlin {

namespace {

// Spaces and tabs only, as the search and the name are trimmed.
QString trimmed(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t')) ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t')) --end;
    return text.mid(start, end - start);
}

// Street and house number joined, else the place's name, else its town.
QString addressText(const Placemark& mark) {
    // "Arbat" with number "12" gives "Arbat, 12". A house number without a street still comes
    // before the name.
    QStringList parts;
    if (!mark.thoroughfare.isEmpty()) parts << mark.thoroughfare;
    if (!mark.subThoroughfare.isEmpty()) parts << mark.subThoroughfare;
    if (!parts.isEmpty()) return parts.join(QStringLiteral(", "));
    if (!mark.name.isEmpty()) return mark.name;
    return mark.locality;
}

}  // namespace

PlacePickerModel::PlacePickerModel(AppModel* model, EntityID itemId, PickHandler onPick, Geocoder* geocoder,
                                   PositionProvider* position, Clock& clock, std::function<Instant()> now,
                                   QObject* parent)
    : QObject(parent),
      model_(model),
      itemId_(std::move(itemId)),
      onPick_(std::move(onPick)),
      geocoder_(geocoder),
      position_(position),
      clock_(clock),
      now_(std::move(now)) {
    const Coordinate start = position && position->lastKnown() ? *position->lastKnown() : fallbackCentre;
    // Only stored, not signalled, since nothing can be connected yet during construction; a view
    // has to read camera() once itself.
    camera_ = std::pair{start, 1500.0};
    if (position) {
        connect(position, &PositionProvider::located, this, [this](Coordinate at) {
            if (!at.valid()) return;
            // The same position again does not move the map.
            if (lastPosition_ && *lastPosition_ == at) return;
            lastPosition_ = at;
            // The empty name and keep = false let the address look-up supply the name.
            pick(QString(), at, false);
        });
    }
}

// Running coroutines share this flag, so they can still read it after the model is destroyed.
PlacePickerModel::~PlacePickerModel() {
    *alive_ = false;
}

QString PlacePickerModel::radiusLabel(int64_t metres) {
    // Whole kilometres from 1000 on (the remainder dropped), with the unit of the chosen language.
    return distanceText(double(metres < 1000 ? metres : metres / 1000 * 1000));
}

// pickRecent dereferences both coordinates without a check, so recent_ must be filled only through
// this filter.
std::vector<TriggerReminder> PlacePickerModel::offerable(const std::vector<TriggerReminder>& recent) {
    std::vector<TriggerReminder> kept;
    for (const TriggerReminder& trigger : recent) {
        if (!trigger.latitude || !trigger.longitude) continue;
        if (!Coordinate{*trigger.latitude, *trigger.longitude}.valid()) continue;
        kept.push_back(trigger);
    }
    return kept;
}

QCoro::Task<void> PlacePickerModel::loadRecent() {
    if (!model_ || !model_->store()) co_return;
    const TavlinStore store = *model_->store();
    // The worker gets its own copy of the store object and does not touch the model. Errors are
    // caught in the worker, so a failed read arrives as an empty list.
    QFuture<std::vector<TriggerReminder>> reading = QtConcurrent::run([store] {
        try {
            return store.recentPlaces(recentLimit);
        } catch (...) {
            return std::vector<TriggerReminder>{};
        }
    });
    // Copied before the wait: afterwards the model may be gone, and no member may be used until
    // the flag has been checked.
    auto alive = alive_;
    const std::vector<TriggerReminder> recent = co_await reading;
    if (!*alive) co_return;
    recent_ = offerable(recent);
    Q_EMIT changed();
}

void PlacePickerModel::setQuery(const QString& query) {
    if (query_ == query) return;
    query_ = query;
    // Replacing the timer destroys the previous one along with its connection, so keystrokes less
    // than 350 ms apart lead to a single search after the last.
    debounce_ = clock_.singleShot(std::chrono::milliseconds(debounceMs));
    connect(debounce_.get(), &ClockTimer::fired, this, [this] {
        debounce_.reset();
        search();
    });
}

void PlacePickerModel::search() {
    // Return may come while the pause is still running; dropping the timer keeps the same query
    // from being searched a second time.
    debounce_.reset();
    const QString text = trimmed(query_);
    // Counted up before the length check, so that shortening the query to one character also
    // invalidates a search still under way.
    const int generation = ++searchGeneration_;
    if (text.size() < 2 || !geocoder_) {
        results_.clear();
        Q_EMIT changed();
        return;
    }
    runSearch(text, generation);
}

// The text is taken by value because it has to outlive the caller's string while the coroutine
// waits.
QCoro::Task<void> PlacePickerModel::runSearch(QString text, int generation) {
    auto alive = alive_;
    ++pending_;
    std::vector<Placemark> found;
    try {
        found = co_await geocoder_->search(text);
    } catch (...) {
        // A failed search counts as one that found nothing, and if it is the latest it empties the
        // results.
        found.clear();
    }
    if (!*alive) co_return;
    // Counted down for overtaken answers too, otherwise pending() would never return to zero.
    --pending_;
    // Only the answer to the latest query counts: an older one arriving late is dropped.
    if (generation != searchGeneration_) {
        Q_EMIT changed();
        co_return;
    }
    if (found.size() > resultLimit) found.resize(resultLimit);
    results_ = std::move(found);
    Q_EMIT changed();
}

void PlacePickerModel::setName(const QString& name) {
    if (name_ == name) return;
    name_ = name;
    Q_EMIT changed();
}

void PlacePickerModel::setRadius(int64_t radius) {
    radius_ = radius;
    Q_EMIT changed();
}

void PlacePickerModel::setEvent(TriggerEvent event) {
    event_ = event;
    Q_EMIT changed();
}

void PlacePickerModel::pickResult(size_t index) {
    if (index >= results_.size()) return;
    // A copy, because pick clears results_ while it still uses the name it was given.
    const Placemark mark = results_[index];
    pick(mark.name, mark.coordinate, true);
}

void PlacePickerModel::pickRecent(size_t index) {
    if (index >= recent_.size()) return;
    const TriggerReminder trigger = recent_[index];
    pick(trigger.placeName, {*trigger.latitude, *trigger.longitude}, true);
    // A recent place without a radius leaves the chosen one as it is.
    if (trigger.radius) setRadius(*trigger.radius);
}

void PlacePickerModel::pick(const QString& name, Coordinate coordinate, bool keep) {
    name_ = name;
    coordinate_ = coordinate;
    results_.clear();
    // Has to be set before cameraRequested goes out, because the map's answer in cameraStopped
    // reads it.
    keepName_ = keep;
    if (!keep) lookUpAddress(coordinate);
    camera_ = std::pair{coordinate, 800.0};
    Q_EMIT changed();
    Q_EMIT cameraRequested();
}

void PlacePickerModel::useCurrent() {
    if (position_) position_->requestOnce();
}

void PlacePickerModel::cameraStopped(Coordinate centre) {
    if (!centre.valid()) return;
    coordinate_ = centre;
    // The first stop after picking a named place is the map arriving there, so the name stays. The
    // flag serves once: the next stop, such as after a drag, looks up the address.
    if (keepName_) {
        keepName_ = false;
        Q_EMIT changed();
        return;
    }
    Q_EMIT changed();
    lookUpAddress(centre);
}

QCoro::Task<void> PlacePickerModel::lookUpAddress(Coordinate coordinate) {
    if (!geocoder_) co_return;
    // A newer look-up takes the place of one still running.
    const int generation = ++lookUpGeneration_;
    auto alive = alive_;
    ++pending_;
    std::vector<Placemark> found;
    try {
        found = co_await geocoder_->reverse(coordinate, LanguageState::shared().code());
    } catch (...) {
        found.clear();
    }
    if (!*alive) co_return;
    --pending_;
    // An overtaken, failed or empty look-up leaves the name alone; changed is still sent because
    // pending_ went down.
    if (generation != lookUpGeneration_ || found.empty()) {
        Q_EMIT changed();
        co_return;
    }
    const QString text = addressText(found.front());
    if (!text.isEmpty()) name_ = text;
    Q_EMIT changed();
}

std::optional<TriggerReminder> PlacePickerModel::save() {
    if (!coordinate_) return std::nullopt;
    TriggerReminder trigger;
    trigger.id = EntityID::generate(now_());
    trigger.itemId = itemId_;
    trigger.event = event_;
    const QString given = trimmed(name_);
    // A name of only spaces or tabs counts as none.
    trigger.placeName = given.isEmpty() ? localized("Место") : given;
    trigger.latitude = coordinate_->latitude;
    trigger.longitude = coordinate_->longitude;
    trigger.radius = radius_;
    trigger.updatedAt = now_();
    if (model_ && model_->engine()) model_->engine()->allowPermissionPrompts();
    // The handler takes the place of the store, so a trigger is never both handed over and written
    // here. The trigger is returned in either case, and the return value does not tell whether a
    // write succeeded.
    if (onPick_) {
        onPick_(trigger);
    } else if (model_) {
        model_->perform([trigger](const TavlinStore& store) { store.addTrigger(trigger); });
    }
    return trigger;
}

}  // namespace tavlin
