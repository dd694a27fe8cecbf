#pragma once

#include "app/store_observation.h"
#include "records/calendar.h"
#include "records/day_off.h"
#include "records/instant.h"
#include "records/local_date.h"
#include "scheduling/occurrence.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace tavlin {

// The busy picture of an editor that places an entry in time: the scheduled occurrences and the days off of a
// stretch of days, each with a flag telling whether its list has arrived at least once.
struct BusyData {
    std::vector<Occurrence> items;
    std::set<LocalDate> daysOff;
    bool itemsLoaded = false;
    bool daysOffLoaded = false;
    bool operator==(const BusyData&) const = default;
};

// Keeps an editor's BusyData filled from two store streams (scheduled occurrences and days off) over a range of
// days, on the GUI thread. The BusyData stays the editor's own state: each delivery reads it through the
// binding, replaces only the two fields of its own stream and writes the whole value back, so the streams never
// overwrite each other. Nothing here clears it: on a range change the old lists stay until the new range
// delivers. With an open end of the range nothing is observed and nothing written. A stream error ends that
// stream alone and is reported through the model.
class BusyObservation {
public:
    struct Binding {
        std::function<BusyData()> get;
        std::function<void(const BusyData&)> set;
    };
    // How the two streams are opened; the store's own by default (tests count the openings).
    struct Streams {
        StoreObservation<std::vector<Occurrence>>::Open occurrences;
        StoreObservation<std::vector<DayOff>>::Open daysOff;
    };
    static constexpr int daysBefore = 1;
    static constexpr int rangeDays = 22;  // through = from + 22: 23 days in all

    // The identity of a range: from's text, "…", through's text (an absent end adds nothing).
    static QString identity(const std::optional<LocalDate>& from, const std::optional<LocalDate>& through);
    // The range around an instant: the day before its day through 21 days after it; none without an instant.
    struct Range {
        std::optional<LocalDate> from;
        std::optional<LocalDate> through;
    };
    static Range rangeAround(const std::optional<Instant>& date, const Calendar& calendar);

    // `model` gives the store; values are applied on the thread of `context`.
    BusyObservation(AppModel* model, QObject* context, Binding binding);
    BusyObservation(AppModel* model, QObject* context, Binding binding, Streams streams);

    // Observes the range (the range form), restarting both streams only when its identity changes.
    void observe(const std::optional<LocalDate>& from, const std::optional<LocalDate>& through,
                 const Calendar& calendar);
    // The date form: the range around `date` in `calendar`; another time on the same day changes nothing.
    void observeAround(const std::optional<Instant>& date, const Calendar& calendar);
    // Stops both streams (the editor went away).
    void stop();

    const QString& identity() const { return occurrences_.key(); }

private:
    static Streams storeStreams(const std::optional<LocalDate>& from, const std::optional<LocalDate>& through,
                                const Calendar& calendar);

    Binding binding_;
    std::optional<Streams> streams_;  // set only for tests
    StoreObservation<std::vector<Occurrence>> occurrences_;
    StoreObservation<std::vector<DayOff>> daysOff_;
};

}  // namespace tavlin
