/*
 * Walks through the inbox one entry at a time and applies a decision to each. show starts the
 * store observations and one initial read that builds the queue. From then on current() is the
 * queue element at index_, sync merges later inbox lists around it, and skip or advance brings up
 * the next entry. The calendar panel also watches busy time, which places start_ once per opening
 * and yields the free slots and conflicts. Decisions go through apply, which writes by way of the
 * application model and advances after a successful write.
 */
#include "today/inbox_review_model.h"

#include "alerts/reminder_engine.h"
#include "app/app_model.h"
#include "app/language_state.h"
#include "app/list_title.h"
#include "app/localized.h"
#include "app/time_texts.h"
#include "db/store_error.h"
#include "records/clock_time.h"
#include "scheduling/rescheduler.h"
#include "store/attachment_files.h"
#include "store/tavlin_store.h"
#include "today/today_status.h"

#include <QCoroTask>

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_set>

namespace tavlin {

namespace ReviewSession {
std::set<EntityID>& skipped() {
    // A static set outlives the model, so a review opened again in the same run still knows what
    // was skipped and queues it last.
    static std::set<EntityID> ids;
    return ids;
}
}  // namespace ReviewSession

namespace {

const std::vector<Item>& emptyQueue() {
    // Static, so that queue() has something to return by reference before the first read has built
    // a queue.
    static const std::vector<Item> none;
    return none;
}

}  // namespace

InboxReviewModel::InboxReviewModel(AppModel* model, Clock& clock, std::optional<EntityID> startingAt,
                                   std::optional<ReviewPanel> panel, QObject* parent)
    : QObject(parent),
      model_(model),
      clock_(clock),
      mode_(panel),
      remindAt_(defaultReminder(now(), calendar())),
      start_(defaultStart(now(), calendar())),
      startItemId_(std::move(startingAt)),
      inbox_(model, this, [this](const std::vector<Item>& items) { sync(items); }),
      attachmentsObservation_(model, this,
                              [this](const InboxAttachments& attachments) {
                                  attachments_ = attachments;
                                  Q_EMIT changed();
                              }),
      listsObservation_(model, this,
                        [this](const std::vector<TavlinList>& lists) {
                            lists_ = lists;
                            Q_EMIT changed();
                        }),
      busyObservation_(
          model, this,
          BusyObservation::Binding{[this] { return busy_; }, [this](const BusyData& busy) { setBusy(busy); }}) {}

InboxReviewModel::~InboxReviewModel() = default;

Calendar InboxReviewModel::calendar() const {
    // Built anew on each call, so a changed time zone in the clock takes effect at the next use.
    return Calendar(clock_.timeZone());
}
Instant InboxReviewModel::now() const {
    return instantOf(clock_.now());
}

// --- Default instants and quick choices --------------------------------------------------------------

Instant InboxReviewModel::defaultReminder(Instant now, const Calendar& calendar) {
    const Instant d = calendar.addingDays(now, 1).value_or(now);
    const DateComponents c = calendar.components(d);
    // Tomorrow at 10:00 in the calendar's zone: Monday 23:30 gives Tuesday 10:00. If a clock
    // change skips that time, the next valid one is taken, and if it occurs twice, the earlier.
    // Should no instant come out, the plain one-day shift stands in.
    return calendar.instant(c.year, c.month, c.day, 10, 0, 0, SkippedTime::NextTime, RepeatedTime::Earlier).value_or(d);
}

Instant InboxReviewModel::defaultStart(Instant now, const Calendar& calendar) {
    const DateComponents n = calendar.components(now);
    // The next whole hour, strictly later: the start of this hour plus one hour.
    const Instant thisHour = now - static_cast<double>(n.minute * 60 + n.second) - n.fraction;
    // At 14:25:30 the subtraction gives 14:00 and this gives 15:00; at exactly 14:00 it gives
    // 15:00 as well.
    const Instant next = thisHour + 3600.0;
    const int64_t hour = calendar.components(next).hour;
    const ProposalHours hours = ProposalHours::standard();
    // The upper comparison is strict against the end hour minus one. If the standard hours ran
    // from 9 to 21, a next hour of 19 would be taken, while 20 would fall back to tomorrow at
    // 10:00.
    if (hour >= hours.start.hour() && hour < hours.end.hour() - 1) return next;
    return defaultReminder(now, calendar);
}

std::vector<QuickReminder> InboxReviewModel::quickReminders(Instant now, const Calendar& calendar) {
    const LocalDate today = LocalDate::fromInstant(now, calendar);
    // Rounded down to the whole minute: at 14:25:40 the choice is 15:25:00.
    const Instant inHour{std::floor((now.seconds + 3600.0) / 60.0) * 60.0};
    std::vector<QuickReminder> choices{{"Через час", inHour}};
    const Instant evening = Rescheduler::eveningTime.on(today, calendar);
    // The evening choice appears while it is still later than the one-hour choice, so the result
    // holds two or three entries, in ascending time.
    if (evening > inHour) choices.push_back({"Сегодня вечером", evening});
    choices.push_back({"Завтра утром", Rescheduler::morningTime.on(today.adding(1, calendar), calendar)});
    return choices;
}

std::vector<QuickReminder> InboxReviewModel::quickReminders() const {
    return quickReminders(now(), calendar());
}

QString InboxReviewModel::quickReminderDetail(const QuickReminder& choice) const {
    return slotDescription(choice.date, std::nullopt, now(), TextContext{LanguageState::shared().locale(), calendar()});
}

QString InboxReviewModel::remindDetail() const {
    return slotDescription(remindAt_, std::nullopt, std::nullopt,
                           TextContext{LanguageState::shared().locale(), calendar()});
}

// --- Queue -------------------------------------------------------------------------------------------

void InboxReviewModel::show() {
    if (shown_) return;
    // Set before observeBusy is called below, which returns at once while this is false. It also
    // keeps a second show from starting another initial read.
    shown_ = true;
    inbox_.observe(QStringLiteral("0"), [](const TavlinStore& store, Executor executor, auto onValue, auto onError) {
        return store.observeInboxItems(std::move(executor), std::move(onValue), std::move(onError));
    });
    attachmentsObservation_.observe(
        QStringLiteral("0"), [](const TavlinStore& store, Executor executor, auto onValue, auto onError) {
            return store.observeInboxAttachments(std::move(executor), std::move(onValue), std::move(onError));
        });
    listsObservation_.observe(
        QStringLiteral("0"), [](const TavlinStore& store, Executor executor, auto onValue, auto onError) {
            return store.observeLists(std::move(executor), std::move(onValue), std::move(onError));
        });
    observeBusy();

    // The first read alone decides the initial queue; inbox lists before it are dropped.
    auto read = [](QPointer<InboxReviewModel> self, QPointer<AppModel> model) -> QCoro::Task<void> {
        // Shared by the store operation and this coroutine, so the list lives until both have let
        // go of it.
        auto items = std::make_shared<std::vector<Item>>();
        // Named operation and task, awaited as a whole statement: the compiler mishandles temporaries that
        // live across a suspension inside a conditional.
        bool ok = false;
        if (model) {
            StoreOperation operation = [items](const TavlinStore& store) { *items = store.inboxItems(); };
            QCoro::Task<bool> reading = model->run(std::move(operation));
            ok = co_await std::move(reading);
        }
        // The model may have been destroyed during the await, so self is tested before its queue
        // is touched.
        if (!self || self->queue_) co_return;
        if (!ok) items->clear();  // reported by the model: the end screen shows
        std::vector<Item> fresh;
        std::vector<Item> skippedBefore;
        // The list comes newest first and is walked backwards, so the oldest entry is reviewed
        // first; entries skipped earlier go behind the rest. For d, c, b, a with b skipped before,
        // the queue becomes a, c, d, b.
        for (auto it = items->rbegin(); it != items->rend(); ++it) {
            (ReviewSession::skipped().count(it->id) ? skippedBefore : fresh).push_back(*it);
        }
        fresh.insert(fresh.end(), skippedBefore.begin(), skippedBefore.end());
        int start = 0;
        if (self->startItemId_) {
            const auto found = std::find_if(fresh.begin(), fresh.end(),
                                            [&](const Item& item) { return item.id == *self->startItemId_; });
            // Entries ahead of the starting one stay in the queue and count as passed: starting at
            // the third of four, the title shows 3 of 4. An id that is not in the queue leaves the
            // start at 0.
            if (found != fresh.end()) start = static_cast<int>(found - fresh.begin());
        }
        self->index_ = start;
        self->queue_ = std::move(fresh);
        Q_EMIT self->changed();
    };
    // The lambda has no captures and takes both pointers as parameters. Parameters are copied into
    // the coroutine frame, while captures would die with the local lambda when show returns,
    // before the read is over.
    read(this, model_);
}

const std::vector<Item>& InboxReviewModel::queue() const {
    return queue_ ? *queue_ : emptyQueue();
}

std::optional<Item> InboxReviewModel::current() const {
    // After the last decision index_ equals the queue's size and nothing is current, which is how
    // the end of the review shows itself.
    if (!queue_ || index_ < 0 || index_ >= static_cast<int>(queue_->size())) return std::nullopt;
    return (*queue_)[static_cast<size_t>(index_)];
}

QString InboxReviewModel::title() const {
    if (!current()) return localized("Разбор");
    return localized("Разбор %1 из %2", QString::number(index_ + 1), QString::number(queue_->size()));
}

// Merges a new inbox list into the queue without moving the card on screen. Entries up to and
// including index stay even when they have left the inbox, later ones stay while they are still in
// it, and newcomers go to the end, oldest first. For the queue a, b, c, d at index 1 and the list
// e, d, b, the result is a, b, d, e.
std::vector<Item> InboxReviewModel::synced(const std::vector<Item>& queue, int index, const std::vector<Item>& items,
                                           std::set<EntityID>& decided) {
    std::unordered_set<EntityID> live;
    live.reserve(items.size());
    for (const Item& item : items) live.insert(item.id);
    std::vector<Item> next;
    next.reserve(queue.size() + items.size());
    // The maximum is taken before the cast, so a negative index gives 0 and not a huge size_t. An
    // index at the queue's end is cut to its size.
    const size_t passed = std::min(queue.size(), static_cast<size_t>(std::max(index, -1) + 1));
    next.insert(next.end(), queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(passed));
    for (size_t i = passed; i < queue.size(); ++i) {
        if (live.count(queue[i].id)) next.push_back(queue[i]);
    }
    std::unordered_set<EntityID> present;
    present.reserve(next.size());
    for (const Item& item : next) present.insert(item.id);
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        // erase is both the test and the update: it returns 1 for a decided id and forgets it, so
        // the next list does not append the entry again. The copy already passed stays in front,
        // so one id can then occur twice in the queue.
        if (decided.erase(it->id)) {
            next.push_back(*it);  // its decision was undone: queued again at the end
        } else if (!present.count(it->id)) {
            next.push_back(*it);
            present.insert(it->id);
        }
    }
    return next;
}

void InboxReviewModel::sync(const std::vector<Item>& items) {
    if (!queue_) return;
    std::vector<Item> next = synced(*queue_, index_, items, decided_);
    if (next != *queue_) {
        queue_ = std::move(next);
        Q_EMIT changed();
    }
}

void InboxReviewModel::skip() {
    const auto item = current();
    if (!item) return;
    // Once the current entry and those after it have all been skipped in this session, a round is
    // complete and the review asks to close. With a and b left, skipping a gives b, a; skipping b
    // gives a, b; the third skip closes.
    bool allSkipped = true;
    for (size_t i = static_cast<size_t>(index_); i < queue_->size(); ++i) {
        if (!ReviewSession::skipped().count((*queue_)[i].id)) allSkipped = false;
    }
    if (allSkipped) {
        Q_EMIT closeRequested();
        return;
    }
    ReviewSession::skipped().insert(item->id);
    std::vector<Item> copy = *queue_;
    // index_ stays as it is, because the erase slides the next entry under it. item is a copy made
    // by current(), so it outlives the erased element.
    copy.erase(copy.begin() + index_);
    copy.push_back(*item);
    mode_.reset();
    remindAt_ = defaultReminder(now(), calendar());
    queue_ = std::move(copy);
    observeBusy();
    Q_EMIT changed();
}

void InboxReviewModel::advance() {
    mode_.reset();
    remindAt_ = defaultReminder(now(), calendar());
    // The decided entry stays in the queue before index_, so the total in the title does not
    // shrink with a decision.
    ++index_;
    observeBusy();
    Q_EMIT changed();
}

// --- The card ----------------------------------------------------------------------------------------

std::vector<Attachment> InboxReviewModel::attachmentsOf(const EntityID& item) const {
    const auto found = attachments_.find(item);
    return found == attachments_.end() ? std::vector<Attachment>{} : found->second;
}

QString InboxReviewModel::cardSymbol(const Item& item, const std::vector<Attachment>& attachments) {
    // The first attachment outranks the entry's own kind: a reminder with a photo shows the photo
    // symbol.
    if (!attachments.empty()) {
        switch (attachments.front().kind) {
            case AttachmentKind::audio:
                return QStringLiteral("waveform");
            case AttachmentKind::photo:
                return QStringLiteral("photo");
            case AttachmentKind::file:
                return QStringLiteral("paperclip");
        }
    }
    switch (item.kind) {
        case ItemKind::note:
            return QStringLiteral("note.text");
        case ItemKind::reminder:
            return QStringLiteral("bell");
        case ItemKind::task:
            return QStringLiteral("calendar");
    }
    return QStringLiteral("note.text");
}

bool InboxReviewModel::titleIsTranscript(const Item& item, const std::vector<Attachment>& attachments) {
    return std::any_of(attachments.begin(), attachments.end(), [&](const Attachment& attachment) {
        return attachment.kind == AttachmentKind::audio && attachment.transcript == item.title;
    });
}

std::optional<QString> InboxReviewModel::photoPath(const AttachmentFiles& files, const Attachment& attachment) {
    // Only a well-formed hash ever becomes a path; anything else shows the placeholder.
    return files.url(attachment.sha256);
}

QString InboxReviewModel::createdText(const Item& item) const {
    return skeletonText("EEEdMMMjmm", item.createdAt, TextContext{LanguageState::shared().locale(), calendar()});
}

// --- Panels and keys ---------------------------------------------------------------------------------

bool InboxReviewModel::pressKey(int digit) {
    // This gate has to cover case 4 too, which dereferences current() without a check of its own.
    // A false result tells the caller that the key was not used.
    if (!acceptsDecisionKeys()) return false;
    switch (digit) {
        case 1:
            openRemind();
            return true;
        case 2:
            openCalendar();
            return true;
        case 3:
            openList();
            return true;
        case 4:
            keepAsNote(*current());
            return true;
        default:
            return false;
    }
}

void InboxReviewModel::openRemind() {
    mode_ = ReviewPanel::remind;
    observeBusy();
    Q_EMIT changed();
}

void InboxReviewModel::openList() {
    mode_ = ReviewPanel::list;
    observeBusy();
    Q_EMIT changed();
}

void InboxReviewModel::openCalendar() {
    start_ = defaultStart(now(), calendar());
    // Allows one automatic placement for this opening of the panel.
    autoPlaced_ = false;
    // The lists of an earlier opening may be stale: the first placement waits for fresh ones, so "Готово"
    // alone never writes a slot that has become busy meanwhile.
    busy_.itemsLoaded = false;
    busy_.daysOffLoaded = false;
    busyObservation_.stop();
    // Has to precede the two calls below: in another mode observeBusy passes no range and
    // placeOnFreeWindow returns at once.
    mode_ = ReviewPanel::calendar;
    observeBusy();
    placeOnFreeWindow();
    Q_EMIT changed();
}

void InboxReviewModel::back() {
    mode_.reset();
    observeBusy();
    Q_EMIT changed();
}

void InboxReviewModel::setRemindAt(Instant at) {
    remindAt_ = at;
    Q_EMIT changed();
}

void InboxReviewModel::setStart(Instant start) {
    start_ = start;
    // A start on another day moves the watched range. setMinutes needs no such call, because the
    // length plays no part in the range.
    observeBusy();
    Q_EMIT changed();
}

void InboxReviewModel::setMinutes(int minutes) {
    minutes_ = minutes;
    Q_EMIT changed();
}

void InboxReviewModel::setCreatingList(bool creating) {
    // An unchanged value emits nothing, so a view that writes back what it was just told does not
    // start a loop.
    if (creating == creatingList_) return;
    creatingList_ = creating;
    Q_EMIT creatingListChanged();
}

void InboxReviewModel::requestNewList() {
    setCreatingList(true);
}

// --- Busy time and free slots ------------------------------------------------------------------------

void InboxReviewModel::observeBusy() {
    // Callers change mode_ or start_ first, because both decide what is watched. A change made
    // before show is picked up by the call in show.
    if (!shown_) return;
    if (mode_ != ReviewPanel::calendar) {
        busyObservation_.observe(std::nullopt, std::nullopt, calendar());
        return;
    }
    // Free slots are searched from now and the suggestion from the chosen start: one range covers both.
    const Calendar calendar = this->calendar();
    const LocalDate today = LocalDate::fromInstant(now(), calendar);
    const LocalDate chosen = LocalDate::fromInstant(start_, calendar);
    // With today the 10th and the chosen day the 14th, the range runs from daysBefore days before
    // the 10th to rangeDays minus daysBefore days after the 14th.
    const LocalDate first = std::min(today, chosen).adding(-BusyObservation::daysBefore, calendar);
    const LocalDate last =
        std::max(today, chosen).adding(BusyObservation::rangeDays - BusyObservation::daysBefore, calendar);
    busyObservation_.observe(first, last, calendar);
}

void InboxReviewModel::setBusy(const BusyData& busy) {
    busy_ = busy;
    Q_EMIT busyChanged();
    // Reads the busy_ stored above. The first delivery that has both parts loaded may move the
    // start; later ones find autoPlaced_ set and leave the user's choice alone.
    placeOnFreeWindow();
    Q_EMIT changed();
}

namespace {
std::optional<QString> ownId(const std::optional<Item>& item) {
    return item ? std::optional<QString>(item->id.string()) : std::nullopt;
}
}  // namespace

std::optional<Interval> InboxReviewModel::freeWindow() const {
    // Lists not read yet would look like free time, so there is no window until both parts are in.
    if (!busy_.itemsLoaded || !busy_.daysOffLoaded) return std::nullopt;
    const Interval like{start_, start_ + minutes_ * 60.0};
    return FreeTime::firstFreeWindow(like, busy_.items, ownId(current()), busy_.daysOff, now(), calendar());
}

std::vector<Interval> InboxReviewModel::freeSlots() const {
    if (!busy_.itemsLoaded || !busy_.daysOffLoaded) return {};
    std::vector<Interval> busy;
    for (const BusyBlock& block : FreeTime::busyBlocks(busy_.items, ownId(current()))) busy.push_back(block.interval);
    return FreeTime::freeWindows(minutes_ * 60.0, now(), busy, busy_.daysOff, calendar(), 3, ProposalHours::standard(),
                                 FreeTime::horizonDays);
}

void InboxReviewModel::placeOnFreeWindow() {
    if (!busy_.itemsLoaded || !busy_.daysOffLoaded || mode_ != ReviewPanel::calendar || autoPlaced_) return;
    // Set before the search, so a search without a result uses up the single attempt too, and busy
    // data arriving after the observeBusy call below cannot move the start again.
    autoPlaced_ = true;
    const auto window = freeWindow();
    // A difference under a minute counts as the same slot: a window at 15:00:00 leaves a start of
    // 15:00:40 in place. suggestionText uses the same limit, so no suggestion appears for such a
    // gap.
    if (window && std::abs(window->start - start_) >= 60.0) {
        start_ = window->start;
        // Called directly and not through setStart, because both callers emit changed right
        // afterwards and one signal covers the move.
        observeBusy();
    }
}

std::vector<BusyBlock> InboxReviewModel::conflicts() const {
    const Interval interval{start_, start_ + minutes_ * 60.0};
    return FreeTime::conflicts(interval, busy_.items, ownId(current()));
}

QString InboxReviewModel::conflictText() const {
    const auto blocks = conflicts();
    if (blocks.empty()) return {};
    QStringList titles;
    for (const BusyBlock& block : blocks) titles << localized("«%1»", block.title);
    return localized("Время занято: %1",
                     andList(titles, ListWidth::standard, TextContext{LanguageState::shared().locale(), calendar()}));
}

QString InboxReviewModel::slotText(const Interval& slot) const {
    return slotDescription(slot.start, minutes_, now(), TextContext{LanguageState::shared().locale(), calendar()});
}

std::optional<QString> InboxReviewModel::suggestionText() const {
    const auto window = freeWindow();
    if (!window || std::abs(window->start - start_) < 60.0) return std::nullopt;
    return localized("Свободно: %1", slotDescription(window->start, minutes_, std::nullopt,
                                                     TextContext{LanguageState::shared().locale(), calendar()}));
}

void InboxReviewModel::takeSuggestion() {
    // Searched again at the moment of the click, so it follows the busy data held now and not the
    // text drawn earlier.
    if (const auto window = freeWindow()) setStart(window->start);
}

bool InboxReviewModel::showsTimeFree() const {
    if (suggestionText()) return false;
    // conflicts() does not look at the loading flags and can be empty before the lists arrive, so
    // they are tested here to keep the slot from being called free too early.
    return conflicts().empty() && busy_.itemsLoaded && busy_.daysOffLoaded;
}

// --- Decisions ---------------------------------------------------------------------------------------

void InboxReviewModel::remind(const Item& item, Instant at) {
    const QString zone = calendar().timeZoneIdentifier();
    const QString message = localized(
        "Напоминание: %1",
        slotDescription(at, std::nullopt, std::nullopt, TextContext{LanguageState::shared().locale(), calendar()}));
    // The mutation runs later, inside the store operation, when this call may have returned. It
    // therefore captures copies and no references; schedule and move do the same.
    apply(item, true, message, [at, zone](Item& entry) {
        entry.kind = ItemKind::reminder;
        entry.timing = ItemTiming::at(at, zone);
        // A reminder marks a moment, so a length left from an earlier life as a task is cleared.
        entry.durationMin.reset();
    });
}

void InboxReviewModel::keepAsNote(const Item& item) {
    // Changes the kind alone; timing and length stay as stored, and no reminder is added.
    apply(item, false, localized("Оставлено заметкой"), [](Item& entry) { entry.kind = ItemKind::note; });
}

void InboxReviewModel::schedule(const Item& item, Instant start, int minutes) {
    const QString zone = calendar().timeZoneIdentifier();
    const QString message = localized(
        "В календаре: %1",
        slotDescription(start, minutes, std::nullopt, TextContext{LanguageState::shared().locale(), calendar()}));
    apply(item, true, message, [start, minutes, zone](Item& entry) {
        entry.kind = ItemKind::task;
        entry.timing = ItemTiming::at(start, zone);
        entry.durationMin = minutes;
    });
}

QString InboxReviewModel::listTitle(const TavlinList& list) const {
    return shownListTitle(list, model_ ? model_->birthdaysListId() : std::nullopt);
}

void InboxReviewModel::move(const Item& item, const TavlinList& list) {
    const EntityID listId = list.id;
    apply(item, false, localized("В список «%1»", listTitle(list)), [listId](Item& entry) { entry.listId = listId; });
}

void InboxReviewModel::apply(const Item& item, bool reminder, const QString& message, Mutation mutate) {
    // One write at a time: a second key press during the await is dropped, so one card cannot be
    // decided twice or push index_ two steps ahead.
    if (!model_ || working_) return;
    working_ = true;
    Q_EMIT changed();
    // The entry is left with a reminder: the engine may now ask whether to notify, or it is never armed.
    if (reminder) {
        if (ReminderEngine* engine = model_->engine()) engine->allowPermissionPrompts();
    }
    const EntityID id = item.id;
    // Filled by the change with the entry as it was stored, and passed to updateWithUndo as well,
    // which gives the undo a state to return to.
    auto storedBefore = std::make_shared<std::optional<Item>>();
    AppModel::ItemChange change = [id, reminder, mutate, storedBefore](const TavlinStore& store) {
        const auto stored = store.item(id);
        if (!stored) throw StoreError::notFound(QStringLiteral("item"), id.string());
        *storedBefore = *stored;
        // The decision is laid over the entry as stored now and not over the card's copy, so edits
        // made since the queue was built are kept.
        Item copy = *stored;
        mutate(copy);
        // This takes the entry out of the inbox. It comes after mutate, so the flag ends up false
        // whatever the mutation did.
        copy.inInbox = false;
        std::vector<Reminder> adding;
        if (reminder) {
            const auto existing = store.reminders(id);
            const bool atStart = std::any_of(existing.begin(), existing.end(),
                                             [](const Reminder& r) { return r.trigger == ReminderTrigger::offset(0); });
            // A reminder already set for the start is enough, and a second would duplicate it. One
            // at another offset does not count, so an entry that has just that gains one at the
            // start.
            if (!atStart) {
                Reminder added;
                added.id = EntityID::generate(store.now());
                added.itemId = id;
                added.trigger = ReminderTrigger::offset(0);
                added.level = copy.important ? ReminderLevel::alarm : ReminderLevel::notify;
                added.updatedAt = store.now();
                adding.push_back(added);
            }
        }
        store.updateItem(copy, adding);
        // Names the reminders created here and leaves out those the entry already had; the list is
        // empty for a note or a move to a list.
        std::vector<EntityID> ids;
        for (const Reminder& added : adding) ids.push_back(added.id);
        return ids;
    };
    // The task belongs to neither the review nor its card: closing the review meanwhile leaves it running,
    // and the undo offer lives in the application model.
    auto run = [](QPointer<InboxReviewModel> self, QPointer<AppModel> model, Item item, QString message,
                  AppModel::ItemChange change, std::shared_ptr<std::optional<Item>> storedBefore) -> QCoro::Task<void> {
        // Copied now, because item is moved into updateWithUndo before the result is known.
        const EntityID id = item.id;
        bool done = false;
        if (model) {
            QCoro::Task<bool> writing =
                model->updateWithUndo(std::move(item), std::move(message), std::move(change), storedBefore);
            done = co_await std::move(writing);
        }
        if (!self) co_return;
        self->working_ = false;
        if (done) {
            // Remembered so that synced can recognise the entry if an undo puts it back into the
            // inbox, and queue it again.
            self->decided_.insert(id);
            self->advance();
        } else {
            // A failed write keeps the card and its open panel; working_ is already false, so the
            // decision can be made again.
            Q_EMIT self->changed();
        }
    };
    run(this, model_, item, message, std::move(change), storedBefore);
}

}  // namespace tavlin
