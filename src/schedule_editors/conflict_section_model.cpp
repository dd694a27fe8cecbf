/*
 * Turns a task's interval and the busy time around it into conflicts, warning texts and a move to
 * a free slot. A new interval or excluded occurrence first updates the observed days, then starts
 * a computation; a delivered busy picture starts one as well. The work runs on a worker thread
 * with its own inputs, and a counter decides whether its result may still replace the current one.
 * Texts and the move read the last accepted result, so they can lag behind the inputs while a
 * worker runs.
 */
#include "schedule_editors/conflict_section_model.h"

#include "app/language_state.h"
#include "app/localized.h"
#include "schedule_editors/locale_texts.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QStringList>
#include <QtConcurrent>

namespace tavlin {

ConflictSectionModel::ConflictSectionModel(Clock clock, Calendar calendar, QObject* parent)
    : QObject(parent), clock_(std::move(clock)), calendar_(std::move(calendar)) {}

TextContext ConflictSectionModel::context() const {
    return {LanguageState::shared().locale(), calendar_};
}

void ConflictSectionModel::setTask(const std::optional<Interval>& interval, const std::optional<QString>& excluding) {
    // The same task again stops here, so repeated calls start no worker and emit nothing.
    if (interval == interval_ && excluding == excluding_) return;
    interval_ = interval;
    excluding_ = excluding;
    follow();
    recompute();
}

void ConflictSectionModel::observeBusy(AppModel* model) {
    observation_ = std::make_unique<BusyObservation>(
        model, this,
        BusyObservation::Binding{[this] { return *busy_; }, [this](const BusyData& busy) { setBusy(busy); }});
    follow();
}

void ConflictSectionModel::follow() {
    if (!observation_) return;
    const auto range = observedRange();
    if (!range) return;  // no task: the picture keeps what it had
    observation_->observe(range->first, range->last, calendar_);
}

void ConflictSectionModel::setBusy(const BusyData& busy) {
    if (busy == *busy_) return;
    busy_ = std::make_shared<const BusyData>(busy);
    recompute();
}

void ConflictSectionModel::setOccurrences(std::vector<Occurrence> occurrences) {
    // The picture is copied and replaced, not edited in place, because a running worker may still
    // read the old one through its shared pointer.
    BusyData busy = *busy_;
    busy.items = std::move(occurrences);
    busy.itemsLoaded = true;
    busy_ = std::make_shared<const BusyData>(std::move(busy));
    recompute();
}

void ConflictSectionModel::setDaysOff(std::set<LocalDate> daysOff) {
    BusyData busy = *busy_;
    busy.daysOff = std::move(daysOff);
    busy.daysOffLoaded = true;
    busy_ = std::make_shared<const BusyData>(std::move(busy));
    recompute();
}

std::optional<DayOffRange> ConflictSectionModel::observedRange() const {
    const auto date = ConflictInfo::observedDate(interval_, clock_());
    if (!date) return std::nullopt;
    const LocalDate first = LocalDate::fromInstant(*date, calendar_).adding(-1, calendar_);
    // With horizonDays at 21 and an observed date of 10 March, first is 9 March and last is 9 +
    // 22, so 31 March: 23 days in all.
    return DayOffRange{first, first.adding(1 + FreeTime::horizonDays, calendar_)};
}

void ConflictSectionModel::recompute() {
    // Advances even without an interval, so a worker still running for an earlier task becomes
    // outdated and cannot bring its conflicts back.
    const uint64_t generation = ++generation_;
    if (!interval_) {
        // Nothing to compute: the empty info at once.
        computing_ = false;
        if (info_ == ConflictInfo()) return;
        info_ = ConflictInfo();
        Q_EMIT changed();
        return;
    }
    computing_ = true;
    auto* watcher = new QFutureWatcher<ConflictInfo>(this);
    connect(watcher, &QFutureWatcher<ConflictInfo>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != generation_) return;  // superseded by a later change
        computing_ = false;
        ConflictInfo info = watcher->result();
        // An equal result still emits, since computing() has just turned false and listeners may
        // show that.
        if (info == info_) {
            Q_EMIT changed();
            return;
        }
        info_ = std::move(info);
        Q_EMIT changed();
    });
    // The watcher is connected before it gets the future, so a quick finish is not missed. The
    // clock is read here, on the calling thread, and the worker gets captured values instead of
    // reaching into the model.
    watcher->setFuture(QtConcurrent::run(
        [busy = busy_, interval = interval_, excluding = excluding_, now = clock_(), calendar = calendar_] {
            return ConflictInfo::compute(interval, busy->items, busy->daysOff, excluding, now, calendar);
        }));
}

QString ConflictSectionModel::warningText() const {
    if (info_.conflicts.empty()) return {};
    QStringList titles;
    for (const BusyBlock& block : info_.conflicts) titles << localized("«%1»", block.title);
    return localized("Время занято: %1", andList(titles, ListWidth::standard, context()));
}

std::optional<QString> ConflictSectionModel::moveText() const {
    if (info_.conflicts.empty() || !info_.freeWindow) return std::nullopt;
    // Taken from the result, not from interval_, which may already be newer while a worker runs.
    const std::optional<Instant> sameDay =
        info_.interval ? std::optional<Instant>(info_.interval->start) : std::nullopt;
    return localized("Поставить на %1", slotDescription(info_.freeWindow->start, std::nullopt, sameDay, context()));
}

QString ConflictSectionModel::footerText() {
    return localized("Можно оставить и так — задачи встанут рядом.");
}

// Changes the caller's draft alone; this model learns of the new interval through setTask.
bool ConflictSectionModel::moveToFreeWindow(ScheduleDraft& draft) const {
    if (!info_.freeWindow) return false;
    draft.moveTo(info_.freeWindow->start);
    return true;
}

}  // namespace tavlin
