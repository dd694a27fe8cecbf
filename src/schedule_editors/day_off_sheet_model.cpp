/*
 * Plans where the open entries of a day off could go, lets the user adjust that plan and stores
 * it. Busy data collects until both entries and days off are loaded; then observation stops and
 * one worker run produces the rows. After that the rows change through toggling and hand edits,
 * each found by identifier. Applying turns the kept rows into a single store operation, awaits it
 * and reports the outcome through signals.
 */
#include "schedule_editors/day_off_sheet_model.h"

#include "app/language_state.h"
#include "app/localized.h"
#include "schedule_editors/locale_texts.h"

#include <QFutureWatcher>
#include <QtConcurrent>

namespace tavlin {

// range_ is computed from the members, not the parameters, since clock and calendar have been
// moved from by then. Members initialise in declaration order, so day_, clock_ and calendar_ must
// stay declared before range_.
DayOffSheetModel::DayOffSheetModel(AppModel* model, LocalDate day, Clock clock, Calendar calendar, QObject* parent)
    : QObject(parent),
      model_(model),
      day_(day),
      clock_(std::move(clock)),
      calendar_(std::move(calendar)),
      range_(Rescheduler::dayOffRange(day_, clock_(), calendar_)) {}

TextContext DayOffSheetModel::context() const {
    return {LanguageState::shared().locale(), calendar_};
}

void DayOffSheetModel::observeBusy() {
    if (!model_) return;
    if (!observation_) {
        observation_ = std::make_unique<BusyObservation>(
            model_, this,
            BusyObservation::Binding{[this] { return busy_; }, [this](const BusyData& busy) { setBusy(busy); }});
    }
    observation_->observe(range_.first, range_.last, calendar_);
}

void DayOffSheetModel::setBusy(const BusyData& busy) {
    // A delivery after planning has begun is stored but has no effect, because planOnce() returns
    // early.
    busy_ = busy;
    planOnce();
}

void DayOffSheetModel::setOccurrences(std::vector<Occurrence> occurrences) {
    busy_.items = std::move(occurrences);
    busy_.itemsLoaded = true;
    planOnce();
}

void DayOffSheetModel::setDaysOff(std::set<LocalDate> daysOff) {
    busy_.daysOff = std::move(daysOff);
    busy_.daysOffLoaded = true;
    planOnce();
}

void DayOffSheetModel::planOnce() {
    // Existing rows or a running worker block a second plan, which would overwrite the user's
    // choices. Both loaded flags are required: with itemsLoaded true and daysOffLoaded false
    // nothing starts, and the later setDaysOff() call does it.
    if (rows_ || planning_ || !busy_.itemsLoaded || !busy_.daysOffLoaded) return;
    // The plan is made once, on a worker (each move searches three weeks of busy time); nothing more needs
    // observing.
    planning_ = true;
    if (observation_) observation_->stop();
    // The picture moves into constant shared data for the worker, so later writes to busy_ cannot
    // touch what it reads. The reset below gives busy_ a defined value after the move.
    auto busy = std::make_shared<const BusyData>(std::move(busy_));
    busy_ = BusyData();
    auto* watcher = new QFutureWatcher<std::vector<DayOffMove>>(this);
    connect(watcher, &QFutureWatcher<std::vector<DayOffMove>>::finished, this, [this, watcher] {
        watcher->deleteLater();
        std::vector<Row> rows;
        for (const DayOffMove& move : watcher->result()) {
            // A move that found a place starts out kept; one without a timing starts out not kept.
            rows.push_back(Row{move.item, move.original, move.timing, move.durationMin, move.timing.has_value()});
        }
        rows_ = std::move(rows);
        planning_ = false;
        Q_EMIT changed();
    });
    watcher->setFuture(QtConcurrent::run([busy, day = day_, now = clock_(), calendar = calendar_] {
        return Rescheduler::planDayOff(day, busy->items, busy->daysOff, now, calendar);
    }));
}

void DayOffSheetModel::toggle(const QString& id) {
    if (!rows_) return;
    for (Row& row : *rows_) {
        if (row.id() != id) continue;
        // Flipping a row without a timing is harmless to the result, as keptMoves() also asks for
        // a timing.
        row.keep = !row.keep;
        Q_EMIT changed();
        return;
    }
}

MoveEdit DayOffSheetModel::editFor(const QString& id) const {
    const Instant now = clock_();
    if (rows_) {
        for (const Row& row : *rows_) {
            if (row.id() != id) continue;
            // The planned values win over the entry's own: a planned duration of 45 with an own
            // duration of 30 opens the editor at 45, and an absent planned duration opens it at
            // 30.
            return MoveEdit{row.item,
                            ScheduleDraft(row.timing.value_or(row.item.timing),
                                          row.durationMin ? row.durationMin : row.item.durationMin, now, calendar_)};
        }
    }
    // For an unknown identifier the edit has no item, so its kind() is reminder and its
    // durationMin() is absent.
    return MoveEdit{std::nullopt, ScheduleDraft(ItemTiming::none(), std::nullopt, now, calendar_)};
}

void DayOffSheetModel::finishEdit(const QString& id, const ItemTiming& timing, std::optional<int64_t> durationMin) {
    if (!rows_) return;
    for (Row& row : *rows_) {
        if (row.id() != id) continue;
        row.timing = timing;
        row.durationMin = durationMin;
        // Choosing a time by hand counts as wanting the move, so a row that was dropped or had no
        // place is included again.
        row.keep = true;
        Q_EMIT changed();
        return;
    }
}

std::vector<Reschedule> DayOffSheetModel::keptMoves() const {
    std::vector<Reschedule> moves;
    if (!rows_) return moves;
    for (const Row& row : *rows_) {
        // Both tests matter: keep can be true without a timing after a toggle, and the timing is
        // dereferenced below.
        if (row.keep && row.timing)
            moves.push_back(Reschedule{row.item.id, row.original, *row.timing, row.durationMin});
    }
    return moves;
}

QCoro::Task<bool> DayOffSheetModel::apply() {
    if (!model_ || saving_) co_return false;
    // Set before the coroutine suspends, so a second call during the write returns false at the
    // check above.
    saving_ = true;
    Q_EMIT changed();
    // The model can be destroyed while the write is pending. The pointer then turns null, and the
    // code after the await must test it before touching a member.
    QPointer<DayOffSheetModel> self = this;
    // Local copies let the operation run without referring to the model or to rows that may change
    // meanwhile.
    const std::vector<Reschedule> moves = keptMoves();
    const LocalDate day = day_;
    const Calendar calendar = calendar_;
    // Named before the await: GCC 12 destroys a capturing temporary inside a co_await expression twice.
    StoreOperation operation = [moves, day, calendar](const TavlinStore& store) {
        store.applyReschedules(moves, day, calendar);
    };
    const bool ok = co_await model_->run(std::move(operation));
    if (!self) co_return ok;
    // Cleared on failure as well, which allows another attempt. dismissed comes last, once
    // listeners have seen the finished state.
    saving_ = false;
    Q_EMIT changed();
    if (ok) Q_EMIT dismissed();
    co_return ok;
}

QString DayOffSheetModel::title() const {
    return LocaleTexts::day("EEEEdMMMM", day_, context());
}

QString DayOffSheetModel::targetText(const Row& row) const {
    // Tested before keep, because a row without a place normally has keep false too and would
    // otherwise get the less specific text below.
    if (!row.timing) return localized("Свободного времени не нашлось — останется на месте");
    if (!row.keep) return localized("Останется на месте");
    return localized("→ %1", timingDescription(*row.timing, row.durationMin, context()));
}

QString DayOffSheetModel::emptyText() {
    return localized("На этот день ничего не запланировано");
}

QString DayOffSheetModel::footerText() {
    return localized("Будильники выходного дня отключатся.");
}

QString DayOffSheetModel::applyTitle() const {
    // Depends on the number of rows, not on their keep flags: 3 rows that are all dropped still
    // give the second title.
    const bool empty = !rows_ || rows_->empty();
    return empty ? localized("Сделать выходным") : localized("Перенести всё так");
}

}  // namespace tavlin
