/*
 * Feeds one BusyData value from two independent observations that share a range key. A range,
 * given directly or worked out around an instant, becomes a key and a pair of stream openers,
 * which go to the two observations. Each delivery then passes through the binding as a read, a
 * change of its own fields and a write.
 */
#include "app/busy_observation.h"

namespace tavlin {

// The separator stays even when an end is absent, so a range with only a start and one with only
// an end differ; with neither, the text is the separator alone.
QString BusyObservation::identity(const std::optional<LocalDate>& from, const std::optional<LocalDate>& through) {
    QString text;
    if (from) text += from->toString();
    text += QChar(0x2026);
    if (through) text += through->toString();
    return text;
}

// For an instant on the 10th of a 31-day month, from is the 9th and through is 9 + 22, the 31st.
BusyObservation::Range BusyObservation::rangeAround(const std::optional<Instant>& date, const Calendar& calendar) {
    if (!date) return {};
    const LocalDate from = LocalDate::fromInstant(*date, calendar).adding(-daysBefore, calendar);
    return {from, from.adding(rangeDays, calendar)};
}

// Both callbacks capture this and reach the editor's state through binding_, so the object must
// stay where it was built while they can run.
BusyObservation::BusyObservation(AppModel* model, QObject* context, Binding binding)
    : binding_(std::move(binding)),
      occurrences_(model, context,
                   [this](const std::vector<Occurrence>& items) {
                       BusyData data = binding_.get();
                       data.items = items;
                       data.itemsLoaded = true;
                       binding_.set(data);
                   }),
      daysOff_(model, context, [this](const std::vector<DayOff>& days) {
          BusyData data = binding_.get();
          // A delivery replaces the whole set, so a day that is no longer off disappears.
          data.daysOff.clear();
          for (const DayOff& day : days) data.daysOff.insert(day.date);
          data.daysOffLoaded = true;
          binding_.set(data);
      }) {}

BusyObservation::BusyObservation(AppModel* model, QObject* context, Binding binding, Streams streams)
    : BusyObservation(model, context, std::move(binding)) {
    streams_ = std::move(streams);
}

BusyObservation::Streams BusyObservation::storeStreams(const std::optional<LocalDate>& from,
                                                       const std::optional<LocalDate>& through,
                                                       const Calendar& calendar) {
    if (!from || !through) {
        // An open range: streams that end at once without a value.
        return {[](const TavlinStore&, Executor, auto, auto) { return Observation(); },
                [](const TavlinStore&, Executor, auto, auto) { return Observation(); }};
    }
    // The openers capture copies of the dates and the calendar, and so do not depend on the
    // caller's arguments staying alive.
    const LocalDate first = *from;
    const LocalDate last = *through;
    return {[first, last, calendar](const TavlinStore& store, Executor executor, auto onValue, auto onError) {
                return store.observeScheduledOccurrences(first, last, calendar, std::move(executor), std::move(onValue),
                                                         std::move(onError));
            },
            [first, last](const TavlinStore& store, Executor executor, auto onValue, auto onError) {
                return store.observeDaysOff(first, last, std::move(executor), std::move(onValue), std::move(onError));
            }};
}

void BusyObservation::observe(const std::optional<LocalDate>& from, const std::optional<LocalDate>& through,
                              const Calendar& calendar) {
    const QString key = identity(from, through);
    Streams streams = storeStreams(from, through, calendar);
    // Supplied streams replace the store's for a closed range only; an open one keeps the empty
    // streams.
    if (streams_ && from && through) streams = *streams_;
    occurrences_.observe(key, streams.occurrences);
    daysOff_.observe(key, streams.daysOff);
}

// Without a date both ends are absent, so observe receives an open range.
void BusyObservation::observeAround(const std::optional<Instant>& date, const Calendar& calendar) {
    const Range range = rangeAround(date, calendar);
    observe(range.from, range.through, calendar);
}

// Leaves the editor's BusyData and its loaded flags as they are.
void BusyObservation::stop() {
    occurrences_.stop();
    daysOff_.stop();
}

}  // namespace tavlin
