#pragma once

#include "db/value_observation.h"
#include "platform/clock.h"
#include "records/calendar.h"
#include "records/local_date.h"
#include "scheduling/occurrence.h"

#include <QObject>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavlin {

class BadgeSink;
class TavlinStore;

// The application-wide summary of today's timed entries: the open reminders and tasks of today whose start
// has come (`overdue`) and those starting later today (`upcoming`). It keeps the badge equal to the number
// of overdue entries and follows the calendar day by itself: a 30-second ticker on the clock recomputes the
// split, and once the local date has changed it subscribes to the store anew for the new day. Lives on the
// GUI thread; the clock and the badge sink must outlive it.
class TodayStatus : public QObject {
    Q_OBJECT
public:
    // Opens the store's stream of today's occurrences for one day.
    using Source = std::function<Observation(const LocalDate& day, const Calendar& calendar, Executor executor,
                                             std::function<void(const std::vector<Occurrence>&)> onValue,
                                             std::function<void(std::exception_ptr)> onError)>;

    static constexpr std::chrono::seconds tickInterval{30};

    // Writes nothing to the badge; `day` starts as the clock's date.
    explicit TodayStatus(Clock& clock = Clock::system(), QObject* parent = nullptr);
    ~TodayStatus() override;

    // Starts the observation and the ticker; only the first call (of either form) has an effect.
    void start(const TavlinStore& store);
    void start(Source source);

    // Where the count is shown outside the window (none: nowhere); written only when the count changes.
    void setBadgeSink(BadgeSink* sink) { badge_ = sink; }

    const std::vector<Occurrence>& overdue() const { return overdue_; }
    const std::vector<Occurrence>& upcoming() const { return upcoming_; }
    const LocalDate& day() const { return day_; }
    bool isStarted() const { return started_; }

Q_SIGNALS:
    // Emitted only when the list really changed.
    void overdueChanged();
    void upcomingChanged();

private:
    void observe();
    void tick();
    void recompute(Instant now);
    void showBadge(int count);
    Calendar calendar() const;
    Instant now() const;

    Clock& clock_;
    Source source_;
    bool started_ = false;
    LocalDate day_;
    std::vector<Occurrence> occurrences_;
    std::vector<Occurrence> overdue_;
    std::vector<Occurrence> upcoming_;
    Observation observation_;
    bool streamFailed_ = false;
    std::shared_ptr<bool> streamLive_;
    std::unique_ptr<ClockTimer> ticker_;
    std::optional<int> lastBadge_;
    BadgeSink* badge_ = nullptr;
};

// The instant of a clock reading.
Instant instantOf(const QDateTime& time);

}  // namespace tavlin
