#include "today/today_status.h"

#include "platform/launcher_badge.h"
#include "scheduling/today.h"
#include "store/occurrence_queries.h"
#include "store/tavlin_store.h"

#include <QPointer>

namespace tavlin {

Instant instantOf(const QDateTime& time) {
    return Instant::fromUnixSeconds(time.toMSecsSinceEpoch() / 1000.0);
}

TodayStatus::TodayStatus(Clock& clock, QObject* parent)
    : QObject(parent), clock_(clock), day_(LocalDate::fromInstant(now(), calendar())) {}

TodayStatus::~TodayStatus() {
    if (streamLive_) *streamLive_ = false;
}

Calendar TodayStatus::calendar() const {
    return Calendar(clock_.timeZone());
}
Instant TodayStatus::now() const {
    return instantOf(clock_.now());
}

void TodayStatus::start(const TavlinStore& store) {
    if (started_) return;
    start([store](const LocalDate& day, const Calendar& calendar, Executor executor,
                  std::function<void(const std::vector<Occurrence>&)> onValue,
                  std::function<void(std::exception_ptr)> onError) {
        // Only the day's timed entries count: the day alone is read (not the thousand overdue entries the page
        // reads as well), and the stream carries its timed entries, each one-off entry with its item of its own.
        // The day's one-off items are kept between reads: after a change only the items it touched are read.
        return store.observe<std::vector<Occurrence>>(
            [day, calendar, kept = OccurrenceQueries::keepDayOneOffs()](Database& database) {
                std::vector<Occurrence> timed =
                    Today::sections(OccurrenceQueries::scheduledOn(database, day, calendar, *kept), day, calendar)
                        .timed;
                for (Occurrence& occurrence : timed)
                    if (!occurrence.original) occurrence = Occurrence(occurrence.stored());
                return timed;
            },
            std::move(executor), std::move(onValue), std::move(onError));
    });
}

void TodayStatus::start(Source source) {
    if (started_) return;
    started_ = true;
    source_ = std::move(source);
    observe();
    ticker_ = clock_.repeating(tickInterval);
    connect(ticker_.get(), &ClockTimer::fired, this, &TodayStatus::tick);
}

void TodayStatus::observe() {
    if (!source_) return;
    if (streamLive_) *streamLive_ = false;
    observation_ = Observation();
    streamFailed_ = false;
    const Calendar calendar = this->calendar();
    day_ = LocalDate::fromInstant(now(), calendar);
    auto live = std::make_shared<bool>(true);
    streamLive_ = live;
    QPointer<TodayStatus> self(this);
    const LocalDate day = day_;
    observation_ = source_(
        day, calendar, qtExecutor(this),
        [self, live](const std::vector<Occurrence>& occurrences) {
            if (!*live || !self) return;
            self->occurrences_ = occurrences;
            self->recompute(self->now());
        },
        [self, live](std::exception_ptr) {
            // Dropped without a message; the next tick subscribes again.
            if (!*live || !self) return;
            *live = false;
            self->streamFailed_ = true;
        });
}

void TodayStatus::tick() {
    const LocalDate today = LocalDate::fromInstant(now(), calendar());
    if (today != day_) {
        observe();  // the lists follow when the new day's stream delivers
        return;
    }
    if (streamFailed_) observe();  // a failed stream would otherwise freeze the lists until midnight
    recompute(now());
}

void TodayStatus::recompute(Instant now) {
    const TodaySections sections = Today::sections(occurrences_, day_, calendar());
    TodayAttention attention = Today::attention(sections, now);
    if (attention.overdue != overdue_) {
        overdue_ = std::move(attention.overdue);
        Q_EMIT overdueChanged();
    }
    if (attention.upcoming != upcoming_) {
        upcoming_ = std::move(attention.upcoming);
        Q_EMIT upcomingChanged();
    }
    showBadge(static_cast<int>(overdue_.size()));
}

void TodayStatus::showBadge(int count) {
    if (lastBadge_ == count) return;
    lastBadge_ = count;
    if (badge_) badge_->showCount(count);
}

}  // namespace tavlin
