/*
 * Holds the state behind the reschedule sheet: the instant it reckons from, the busy picture, the
 * suggestions made from both, and the hand-made draft. Deliveries of busy time and fresh instants
 * lead to `recompute`, which waits until both halves of the picture are loaded. A pressed
 * suggestion and the hand-made form both become a Reschedule and go through `write`, the one place
 * that stores a move. `saving_` lets one write run at a time. State changes are announced with
 * `changed`, and a successful move also with `dismissed`.
 */
#include "schedule_editors/reschedule_sheet_model.h"

#include "app/language_state.h"
#include "app/localized.h"
#include "schedule_editors/locale_texts.h"

#include <algorithm>

namespace tavlin {

namespace {

// True for labels that are tied to the current instant. `apply` may replace such a suggestion by
// the fresh one with the same label, which still means the same thing to the user; a free window
// or a day stands for one particular slot and has no such substitute.
bool isRelative(RescheduleSuggestion::Label label) {
    using Label = RescheduleSuggestion::Label;
    return label == Label::inAnHour || label == Label::tonight || label == Label::tomorrowMorning;
}

}  // namespace

RescheduleSheetModel::RescheduleSheetModel(AppModel* model, Occurrence occurrence, StoreOperation beforeApply,
                                           std::function<void()> onApplied, Clock clock, Calendar calendar,
                                           QObject* parent)
    : QObject(parent),
      model_(model),
      occurrence_(std::move(occurrence)),
      beforeApply_(std::move(beforeApply)),
      onApplied_(std::move(onApplied)),
      clock_(std::move(clock)),
      calendar_(std::move(calendar)),
      now_(clock_()),
      custom_(now_) {
    // The form starts on tomorrow, with the item's time of day and duration when it has them.
    const Item& item = occurrence_.item();
    // The draft takes everything from the item first, and the date is then overwritten, so an item
    // without a date also starts on tomorrow. If the calendar cannot add a day, the date falls
    // back to now. `clock_` must hold a function, as `now_` is read from it during construction.
    custom_ = ScheduleDraft(item.timing, item.durationMin, now_, calendar_);
    custom_.hasDate = true;
    custom_.date = calendar_.addingDays(now_, 1).value_or(now_);
}

// Made on each call rather than stored, so the texts follow a language changed while the sheet is
// open.
TextContext RescheduleSheetModel::context() const {
    return {LanguageState::shared().locale(), calendar_};
}

DayOffRange RescheduleSheetModel::observedRange() const {
    // Both ends are counted from tomorrow: one day back gives today, and the last day lies
    // `suggestionCount` (3) plus `FreeTime::horizonDays` days after tomorrow.
    const LocalDate tomorrow = LocalDate::fromInstant(now_, calendar_).adding(1, calendar_);
    return {tomorrow.adding(-1, calendar_), tomorrow.adding(suggestionCount + FreeTime::horizonDays, calendar_)};
}

void RescheduleSheetModel::observeBusy() {
    if (!model_) return;
    // The observation is created once and kept; a later call only gives it the range for the
    // current `now_`. Its callbacks capture `this`, which is sound because this object owns it.
    if (!observation_) {
        observation_ = std::make_unique<BusyObservation>(
            model_, this,
            BusyObservation::Binding{[this] { return busy_; }, [this](const BusyData& busy) { setBusy(busy); }});
    }
    const DayOffRange range = observedRange();
    observation_->observe(range.first, range.last, calendar_);
}

void RescheduleSheetModel::setBusy(const BusyData& busy) {
    // A delivery that changes nothing stops here, without new suggestions or a `changed` signal.
    if (busy == busy_) return;
    busy_ = busy;
    recompute();
}

// Fills only the items' half of the picture and marks it loaded; `setDaysOff` does the same for
// the other half. Whichever comes second produces the first suggestions.
void RescheduleSheetModel::setOccurrences(std::vector<Occurrence> occurrences) {
    busy_.items = std::move(occurrences);
    busy_.itemsLoaded = true;
    recompute();
}

void RescheduleSheetModel::setDaysOff(std::set<LocalDate> daysOff) {
    busy_.daysOff = std::move(daysOff);
    busy_.daysOffLoaded = true;
    recompute();
}

// With only one half loaded, a day off or an occupied hour could be proposed as free, so nothing
// is computed and `suggestions_` stays absent.
void RescheduleSheetModel::recompute() {
    if (!busy_.itemsLoaded || !busy_.daysOffLoaded) return;
    suggestions_ = Rescheduler::suggestions(occurrence_, busy_.items, busy_.daysOff, now_, calendar_, suggestionCount);
    // The flag lets an empty result open the form once. If the user then closes it, later empty
    // results leave it closed.
    if (suggestions_->empty() && !autoOpened_) {
        autoOpened_ = true;
        choosing_ = true;
    }
    Q_EMIT changed();
}

// The instant moves on even while the busy picture is still loading; in that case no signal is
// emitted, and the later delivery computes from the new instant.
void RescheduleSheetModel::refresh() {
    now_ = clock_();
    recompute();
}

void RescheduleSheetModel::setChoosing(bool choosing) {
    // The equality check ends the round between the sheet and the model: setting the value already
    // held emits nothing.
    if (choosing == choosing_) return;
    choosing_ = choosing;
    Q_EMIT changed();
}

void RescheduleSheetModel::setCustom(const ScheduleDraft& draft) {
    if (draft == custom_) return;
    custom_ = draft;
    Q_EMIT changed();
}

// `pressed` is taken by value because `refresh` emits `changed`, and the sheet may then replace
// the list and the button it came from.
QCoro::Task<bool> RescheduleSheetModel::apply(RescheduleSuggestion pressed) {
    if (saving_) co_return false;
    refresh();
    std::optional<RescheduleSuggestion> chosen;
    if (suggestions_) {
        const auto& fresh = *suggestions_;
        // An exact match comes first. A relative suggestion made ten minutes ago may carry an
        // older instant and no longer equal any fresh one, so it is then looked up by label alone;
        // if that label is gone too, nothing is chosen.
        if (std::find(fresh.begin(), fresh.end(), pressed) != fresh.end()) {
            chosen = pressed;
        } else if (isRelative(pressed.label)) {
            const auto same = std::find_if(fresh.begin(), fresh.end(),
                                           [&](const RescheduleSuggestion& s) { return s.label == pressed.label; });
            if (same != fresh.end()) chosen = *same;
        }
    }
    if (!chosen) co_return false;
    const Reschedule reschedule = chosen->reschedule(occurrence_);
    co_return co_await write(reschedule);
}

QCoro::Task<bool> RescheduleSheetModel::applyCustom() {
    if (!canApplyCustom()) co_return false;
    // `task` is true only for a task that also has a time in the form. Otherwise the duration is
    // left absent, for instance for a task moved to a whole day.
    const bool task = occurrence_.stored().kind == ItemKind::task && custom_.hasTime;
    const Reschedule reschedule{occurrence_.stored().id, occurrence_.original, custom_.timing(calendar_),
                                task ? std::optional<int64_t>(custom_.durationMin) : std::nullopt};
    co_return co_await write(reschedule);
}

// Writes one move and reports the outcome. Returns false without touching anything if there is no
// application model or a write is already running.
QCoro::Task<bool> RescheduleSheetModel::write(Reschedule reschedule) {
    if (!model_ || saving_) co_return false;
    // Set before the first suspension, so a second press during the write is refused; the signal
    // lets the sheet disable its buttons.
    saving_ = true;
    Q_EMIT changed();
    // The sheet can be closed and destroyed while the store works. What is needed across the await
    // is therefore copied into locals, and the two objects are held by pointers that become null.
    // `item` keeps the placement from before the move for the undo.
    QPointer<RescheduleSheetModel> self = this;
    QPointer<AppModel> model = model_;
    const Calendar calendar = calendar_;
    const StoreOperation before = beforeApply_;
    const Item item = occurrence_.item();
    // The slot text is made before writing, from the move's duration or the item's own.
    const QString slot = timingDescription(
        reschedule.timing, reschedule.durationMin ? reschedule.durationMin : item.durationMin, context());
    // Named before the await: GCC 12 destroys a capturing temporary inside a co_await expression twice.
    StoreOperation operation = [before, reschedule, calendar](const TavlinStore& store) {
        // The caller's edits go in first, within the same operation, so the move is applied on top
        // of them.
        if (before) before(store);
        store.applyReschedules({reschedule}, std::nullopt, calendar);
    };
    const bool ok = co_await model->run(std::move(operation));
    // Once this object is gone no member may be touched: only the result is returned, with no
    // signal, undo offer or `onApplied_` call.
    if (!self) co_return ok;
    saving_ = false;
    // After a failure the sheet is not dismissed; `changed` makes its buttons usable again for
    // another try.
    if (!ok) {
        Q_EMIT changed();
        co_return false;
    }
    // `original` is set for one occurrence of a repeating item, and such a move gets no undo
    // offer.
    if (!reschedule.original && model) {
        // The previous placement comes back only while the item still has the timing this move gave it; the
        // inbox flag the move cleared comes back with it.
        const Reschedule previous{item.id, std::nullopt, item.timing, item.durationMin};
        const ItemTiming applied = reschedule.timing;
        const bool wasInInbox = item.inInbox;
        model->offerUndo(localized("Перенесено на %1", slot),
                         [previous, applied, wasInInbox, calendar](const TavlinStore& store) {
                             const auto current = store.item(previous.itemId);
                             // Only the timing is compared: an item renamed since the move can
                             // still be put back, while a deleted or again moved one is left
                             // alone.
                             if (!current || !(current->timing == applied)) return;
                             store.applyReschedules({previous}, std::nullopt, calendar);
                             if (!wasInInbox) return;
                             // Read again after the timing was put back, because `current` still
                             // holds the moved placement and storing it would bring that back.
                             auto restored = store.item(previous.itemId);
                             if (restored && !restored->inInbox) {
                                 restored->inInbox = true;
                                 store.updateItem(*restored);
                             }
                         });
    }
    Q_EMIT changed();
    Q_EMIT dismissed();
    if (onApplied_) onApplied_();
    co_return true;
}

QString RescheduleSheetModel::emptyText() {
    return localized("Свободного времени рядом не нашлось — выберите день и время ниже");
}

// The two lines are independent: one occurrence of a repeating task with a duration gets both, and
// an event that does not repeat gets none, which hides the footer.
QStringList RescheduleSheetModel::footerTexts() const {
    QStringList texts;
    const Item& item = occurrence_.item();
    if (item.kind == ItemKind::task && item.durationMin) {
        texts << localized("Свободные окна на %1, начиная с завтра", durationText(*item.durationMin, context()));
    }
    if (occurrence_.original) {
        texts << localized("Перенесётся только этот раз — остальные повторы останутся на месте.");
    }
    return texts;
}

QString RescheduleSheetModel::suggestionTitle(const RescheduleSuggestion& suggestion) const {
    const TextContext texts = context();
    // Whole-day suggestions are named by their date whatever their label. A timing that is neither
    // a whole day nor an instant gives an empty title.
    if (const auto* day = suggestion.timing.asAllDay()) return LocaleTexts::day("EEEEdMMMM", day->date, texts);
    const auto* at = suggestion.timing.asAt();
    if (!at) return {};
    const QString clock = LocaleTexts::date("jmm", at->instant, texts);
    switch (suggestion.label) {
        case RescheduleSuggestion::Label::inAnHour:
            return localized("Через час, в %1", clock);
        case RescheduleSuggestion::Label::tonight:
            return localized("Сегодня вечером, %1", clock);
        case RescheduleSuggestion::Label::tomorrowMorning:
            return localized("Завтра утром, %1", clock);
        case RescheduleSuggestion::Label::freeWindow:
        case RescheduleSuggestion::Label::day:
            break;
    }
    // Free windows and timed days have no relative wording and are described by their own instant
    // and duration.
    return slotDescription(at->instant, suggestion.durationMin, std::nullopt, texts);
}

std::optional<QString> RescheduleSheetModel::suggestionSubtitle(const RescheduleSuggestion& suggestion) const {
    // Only a free window is marked "Свободно"; for other labels the absent value means the button
    // has no second line.
    if (suggestion.label != RescheduleSuggestion::Label::freeWindow) return std::nullopt;
    return localized("Свободно");
}

}  // namespace tavlin
