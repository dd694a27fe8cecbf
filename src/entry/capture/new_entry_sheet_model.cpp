/*
 * Holds the state behind the new-entry sheet and turns a typed phrase, attachments and triggers
 * into a stored item. Setters change the draft or a flag and emit changed(); questions such as
 * title(), footer() and canSave() are answered from resolved(), which parses the draft at the
 * instant now_ and caches the result. Files are stored on a worker thread and become attachments
 * only once stored, and saving is held back until they are done. A save first creates the item,
 * with its reminders and attachment records, then adds the triggers one by one, and ends with
 * dismissRequested(). Code after a co_await must check that the sheet still exists.
 */
#include "entry/capture/new_entry_sheet_model.h"

#include "alerts/reminder_engine.h"
#include "app/app_model.h"
#include "app/localized.h"
#include "entry/phrase_parser.h"
#include "store/tavlin_store.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPointer>
#include <QtConcurrent>

#include <algorithm>
#include <exception>
#include <utility>

namespace tavlin {

namespace {

// The type recorded when a file's real one can't be told.
const QString kOctetStream = QStringLiteral("application/octet-stream");

// The message shown when an operation needs the store or the file store and start-up could not open them.
QString startupMessage(const AppModel& model) {
    // A missing message and an empty one are treated alike, so the user never gets a blank error.
    const std::optional<QString>& message = model.startupError();
    return message && !message->isEmpty() ? *message : localized("Не удалось открыть данные");
}

// An unknown type and the generic default type both give way to the fallback, so the caller's own
// guess (png for a pasted image, jpg for a picked photo) names the file.
QString preferredSuffix(const QMimeType& type, const QString& fallback) {
    const QString suffix = type.isValid() && !type.isDefault() ? type.preferredSuffix() : QString();
    return suffix.isEmpty() ? fallback : suffix;
}

}  // namespace

// The model takes the time, the calendar and new ids only through its environment, so a different
// environment gives it a fixed clock or predictable ids.
NewEntryEnvironment NewEntryEnvironment::system() {
    return NewEntryEnvironment{TavlinStore::systemClock(), Calendar::system(), &EntityID::generate};
}

// Keeps a single result, reused only while draft, instant and calendar all equal those of the last
// call. The returned reference points into the cache: a later lookup with another key overwrites
// it, so a caller that changes the draft and still needs the old result must copy it.
const EntryDraft::Resolved& ParseCache::lookup(const EntryDraft& draft, Instant now, const Calendar& calendar) {
    if (key_ && value_ && key_->draft == draft && key_->now == now && key_->calendar == calendar) return *value_;
    value_ = draft.resolved(now, calendar);
    key_ = Key{draft, now, calendar};
    // Counts real parses only; a cache hit returns before this.
    ++resolutions_;
    return *value_;
}

NewEntrySheetModel::NewEntrySheetModel(AppModel& model, Options options, NewEntryEnvironment environment,
                                       QObject* parent)
    : QObject(parent), model_(model), environment_(std::move(environment)) {
    // The instant the phrase is read against. It is kept rather than asked for each time, because
    // a moving clock would change the cache key on every lookup.
    now_ = environment_.clock();
    // The id is fixed before anything is stored, so triggers edited in the open sheet can already
    // refer to the item.
    newItemId_ = environment_.newId(now_);
    EntryDraft draft(options.start, environment_.calendar);
    draft.text = options.text;
    if (options.kind) draft.choose(*options.kind, environment_.clock(), environment_.calendar);
    draft_ = std::move(draft);
    listId_ = std::move(options.listId);
    attachments_ = std::move(options.attachments);
    startVoice_ = options.startVoice;
}

NewEntrySheetModel::~NewEntrySheetModel() = default;

// The one signal for every change of state; it carries no hint of what changed, so a listener has
// to read again whatever it shows.
void NewEntrySheetModel::touch() {
    Q_EMIT changed();
}

// An equal draft returns without a signal, so a view that writes the same value back while
// handling changed() doesn't start a loop.
void NewEntrySheetModel::setDraft(EntryDraft draft) {
    if (draft == draft_) return;
    const bool textChanged = draft.text != draft_.text;
    draft_ = std::move(draft);
    if (textChanged) {
        // Only a new text moves the reading instant. Changes to date, time or kind keep it, so
        // words like "tomorrow" don't shift their meaning under an edit that left the phrase
        // alone.
        now_ = environment_.clock();
        // A new phrase starts with every part recognised again.
        if (draft_.text.isEmpty()) draft_.ignored = PhraseComponents();
    }
    touch();
}

void NewEntrySheetModel::setText(const QString& text) {
    if (text == draft_.text) return;
    EntryDraft draft = draft_;
    draft.text = text;
    setDraft(std::move(draft));
}

const EntryDraft::Resolved& NewEntrySheetModel::resolved() {
    return parseCache_.lookup(draft_, now_, environment_.calendar);
}

// The first name that applies wins: the title from the phrase, then the alarm text if there is an
// alarm with a time, then a name made from the first attachment. An empty result means the entry
// has nothing to be called by, and canSave() is then false.
QString NewEntrySheetModel::title() {
    const EntryDraft::Resolved& r = resolved();
    if (!r.title.isEmpty()) return r.title;
    if (r.alarm && r.time) return localized("Будильник");
    if (attachments_.empty()) return {};
    const AttachmentDraft& first = attachments_.front();
    switch (first.kind) {
        case AttachmentKind::audio:
            return localized("Голосовая заметка");
        case AttachmentKind::photo:
            return localized("Фото");
        case AttachmentKind::file:
            return first.filename;
    }
    return {};
}

// Decides whether cancel() has to ask first. Spaces alone don't count as text, while a running
// recording, transcription or import does, though it has produced no attachment yet.
bool NewEntrySheetModel::hasContent() const {
    return !draft_.text.trimmed().isEmpty() || !attachments_.empty() || !triggers_.empty() ||
           recorderPhase_ == RecorderPhase::recording || transcribing_ || importing_ > 0;
}

// Work that is still going to add or alter an attachment blocks saving, since the records are
// built from the attachments at the moment of the save.
bool NewEntrySheetModel::canSave() {
    return !title().isEmpty() && !saving_ && !transcribing_ && importing_ == 0 &&
           recorderPhase_ != RecorderPhase::recording;
}

std::vector<PhraseHighlight> NewEntrySheetModel::highlighted(const ParsedPhrase& parsed) const {
    std::vector<PhraseHighlight> marks;
    const qsizetype length = draft_.text.size();
    for (const PhraseFragment& fragment : parsed.fragments) {
        const TextRange& range = fragment.range;
        // Ranges are half-open and must fit the current text. With 10 characters, 8 to 10 is kept,
        // while 8 to 12 and the empty 8 to 8 are dropped, so marks never reach past the text.
        if (range.start < 0 || range.end > length || range.start >= range.end) continue;
        marks.push_back({range, fragment.component == PhraseComponent::alarm});
    }
    return marks;
}

// Only one line is shown, so the order of the tests is the priority: a denied microphone hides a
// past time, which hides a failed recording, which hides the inbox hint.
NewEntrySheetModel::Footer NewEntrySheetModel::footer() {
    if (recorderPhase_ == RecorderPhase::denied) return Footer::microphoneDenied;
    const EntryDraft::Resolved& r = resolved();
    // Compared with the clock as it is now, not with now_: a time can pass while the sheet stays
    // open.
    if (r.isInPast(environment_.clock(), environment_.calendar)) return Footer::pastTime;
    if (recorderPhase_ == RecorderPhase::failed) return Footer::recordingFailed;
    // Either a date or a chosen list is enough to drop the inbox hint.
    if (!r.date && !listId_) return Footer::inbox;
    return Footer::none;
}

QString NewEntrySheetModel::footerText(Footer footer) {
    switch (footer) {
        case Footer::none:
            return {};
        case Footer::microphoneDenied:
            return localized("Нет доступа к микрофону.");
        case Footer::pastTime:
            return localized("Это время сегодня уже прошло");
        case Footer::recordingFailed:
            return localized("Не удалось начать запись");
        case Footer::inbox:
            return localized("Без даты запись попадёт во Входящие заметкой");
    }
    return {};
}

// Overrides the date alone, so the time stays as typed or chosen: a 9:00 that has passed today
// becomes 9:00 tomorrow. Tomorrow is counted from the current clock in the environment's calendar.
void NewEntrySheetModel::moveToTomorrow() {
    EntryDraft draft = draft_;
    const LocalDate today = LocalDate::fromInstant(environment_.clock(), environment_.calendar);
    draft.date = Override<LocalDate>(today.adding(1, environment_.calendar));
    setDraft(std::move(draft));
}

void NewEntrySheetModel::save() {
    // The task runs on by itself; its outcome shows in `saving` and the dismissal.
    [](NewEntrySheetModel* sheet) -> QCoro::Task<void> { co_await sheet->saveAndWait(); }(this);
}

// Can be called again after a failure and goes on where it stopped, with itemStored_ and
// storedTriggers_ remembering what is already in the store. Each failure clears saving_ so another
// try is possible; success leaves it set, so a second call before the sheet closes does nothing.
QCoro::Task<void> NewEntrySheetModel::saveAndWait() {
    if (saving_) co_return;
    saving_ = true;
    touch();
    // The sheet may be destroyed during a co_await. After each one self is tested before any
    // member is touched.
    QPointer<NewEntrySheetModel> self = this;
    if (!model_.store()) {
        model_.setErrorMessage(startupMessage(model_));
        saving_ = false;
        touch();
        co_return;
    }
    const Calendar calendar = environment_.calendar;
    const Instant now = environment_.clock();
    if (!itemStored_) {
        const QString entryTitle = title();
        // Resolved afresh at the moment of saving, past the cache, so the stored entry is worked
        // out from the current time and not from the last change of the text.
        const EntryDraft::Resolved fresh = draft_.resolved(now, calendar);
        EntryDraft::Entry entry = fresh.entry(entryTitle, listId_, calendar, now, environment_.newId);
        // The entry arrives with an id of its own. Item and reminders are both moved to
        // newItemId_, the id the attachment records and triggers use; changing only one would
        // leave the others pointing at a different item.
        entry.item.id = newItemId_;
        for (Reminder& reminder : entry.reminders) reminder.itemId = newItemId_;
        std::vector<Attachment> records;
        records.reserve(attachments_.size());
        for (const AttachmentDraft& a : attachments_) {
            records.push_back(Attachment{a.id, newItemId_, a.kind, a.file.sha256, a.mime, a.file.size, a.durationS,
                                         a.transcript, a.filename, now, false});
        }
        // Permission prompts are allowed only once an entry with reminders is really being saved.
        if (!entry.reminders.empty() && model_.engine()) model_.engine()->allowPermissionPrompts();
        const Item item = entry.item;
        const std::vector<Reminder> reminders = entry.reminders;
        // The operation captures copies, so it depends on neither the sheet nor its later edits.
        StoreOperation create = [item, reminders, records](const TavlinStore& store) {
            store.createItem(item, reminders, records);
        };
        // Item, reminders and attachment records go to the store in one operation; itemStored_ is
        // set only after it reports success.
        const bool created = co_await model_.run(std::move(create));
        if (!self) co_return;
        if (!created) {
            saving_ = false;
            touch();
            co_return;
        }
        // A later failure keeps the sheet open: saving again goes on from here instead of creating the item twice.
        itemStored_ = true;
    }
    // A copy, because triggers_ can be replaced while the loop waits for the store, which would
    // invalidate the iteration.
    const std::vector<TriggerReminder> triggers = triggers_;
    for (TriggerReminder trigger : triggers) {
        // Skips what an earlier try has stored. If the second of three triggers fails, the next
        // save passes over the item and the first trigger and starts at the second.
        if (std::find(storedTriggers_.begin(), storedTriggers_.end(), trigger.id) != storedTriggers_.end()) continue;
        trigger.itemId = newItemId_;
        StoreOperation add = [trigger](const TavlinStore& store) { store.addTrigger(trigger); };
        const bool added = co_await model_.run(std::move(add));
        if (!self) co_return;
        if (!added) {
            saving_ = false;
            touch();
            co_return;
        }
        storedTriggers_.push_back(trigger.id);
    }
    Q_EMIT dismissRequested();
}

// A running recording is stopped before the sheet is asked to close. The callback may be unset,
// hence the second test.
void NewEntrySheetModel::discard() {
    if (recorderPhase_ == RecorderPhase::recording && cancelRecording_) cancelRecording_();
    Q_EMIT dismissRequested();
}

// Closes at once when there is nothing to lose; otherwise it only raises the flag for the
// question, and the answer has to call discard() or clear the flag.
void NewEntrySheetModel::cancel() {
    if (!hasContent()) {
        discard();
        return;
    }
    setConfirmingDiscard(true);
}

void NewEntrySheetModel::setConfirmingDiscard(bool on) {
    if (confirmingDiscard_ == on) return;
    confirmingDiscard_ = on;
    touch();
}

void NewEntrySheetModel::setEditing(std::optional<ChipEditorTarget> target) {
    if (editing_ == target) return;
    editing_ = target;
    touch();
}

void NewEntrySheetModel::setListId(std::optional<EntityID> listId) {
    if (listId == listId_) return;
    listId_ = std::move(listId);
    // A copy, since it describes the draft as it was before the changes below.
    const EntryDraft::Resolved r = resolved();
    // An empty list id never counts as the birthdays list, and an entry that already repeats keeps
    // its own schedule.
    if (listId_ && listId_ == model_.birthdaysListId() && !r.rule) {
        // A birthday: a yearly whole-day reminder on the entry's day, or today.
        EntryDraft draft = draft_;
        draft.date =
            Override<LocalDate>(r.date.value_or(LocalDate::fromInstant(environment_.clock(), environment_.calendar)));
        // Two steps are needed for a whole day: the reset drops a time chosen by hand, and
        // ignoring the time component keeps one in the phrase from coming back.
        draft.time.reset();
        draft.ignored.insert(PhraseComponent::time);
        draft.kind = ItemKind::reminder;
        draft.rule = Override<RRule>(birthdaysRule());
        // Assigned directly instead of through setDraft(), so that list and draft change together
        // under the single signal below.
        draft_ = std::move(draft);
    }
    touch();
}

void NewEntrySheetModel::setLists(std::vector<TavlinList> lists) {
    lists_ = std::move(lists);
    touch();
}

void NewEntrySheetModel::appendAttachment(AttachmentDraft draft) {
    attachments_.push_back(std::move(draft));
    touch();
}

void NewEntrySheetModel::setAttachments(std::vector<AttachmentDraft> drafts) {
    attachments_ = std::move(drafts);
    touch();
}

// Takes the attachment out of the sheet only; the stored file is not deleted here. An unknown id
// removes nothing but still signals.
void NewEntrySheetModel::removeAttachment(const EntityID& id) {
    std::erase_if(attachments_, [&](const AttachmentDraft& draft) { return draft.id == id; });
    touch();
}

void NewEntrySheetModel::setTriggers(std::vector<TriggerReminder> triggers) {
    if (triggers == triggers_) return;
    triggers_ = std::move(triggers);
    touch();
}

// Searches from the back, so with several failed transcripts the one added last is offered.
// Nothing is offered while a transcription runs.
std::optional<AttachmentDraft> NewEntrySheetModel::transcriptRetryDraft() const {
    if (transcribing_) return std::nullopt;
    for (auto draft = attachments_.rbegin(); draft != attachments_.rend(); ++draft) {
        if (draft->transcriptIssue) return *draft;
    }
    return std::nullopt;
}

void NewEntrySheetModel::setRecorderPhase(RecorderPhase phase) {
    if (recorderPhase_ == phase) return;
    recorderPhase_ = phase;
    touch();
}

void NewEntrySheetModel::setTranscribing(bool on) {
    if (transcribing_ == on) return;
    transcribing_ = on;
    touch();
}

void NewEntrySheetModel::setPhraseFocused(bool focused) {
    if (phraseFocused_ == focused) return;
    phraseFocused_ = focused;
    touch();
}

// Runs the work on a pool thread and yields the stored file, or nothing on failure. importing_ is
// a count and not a flag because imports overlap: two pasted images take it to 2, and saving opens
// again only at 0. Each way out with the sheet alive must lower it exactly once.
QCoro::Task<std::optional<StoredFile>> NewEntrySheetModel::importInBackground(
    std::function<StoredFile(const AttachmentFiles&)> work) {
    ++importing_;
    touch();
    QPointer<NewEntrySheetModel> self = this;
    const AttachmentFiles* files = model_.files();
    if (!files) {
        model_.setErrorMessage(startupMessage(model_));
        --importing_;
        touch();
        co_return std::nullopt;
    }
    using Outcome = std::pair<std::optional<StoredFile>, std::exception_ptr>;
    // The worker gets its own copy, as the sheet may be gone before it finishes.
    const AttachmentFiles store = *files;
    // Exceptions are caught on the worker and carried back as a value, so they are reported after
    // the wait and only if the sheet still exists.
    QFuture<Outcome> future = QtConcurrent::run([store, work = std::move(work)]() -> Outcome {
        try {
            return {work(store), nullptr};
        } catch (...) {
            return {std::nullopt, std::current_exception()};
        }
    });
    const Outcome outcome = co_await future;
    // A sheet closed meanwhile shows nothing more; the stored file stays unreferenced until the clean-up.
    if (!self) co_return outcome.first;
    if (outcome.second) model_.report(outcome.second);
    --importing_;
    touch();
    co_return outcome.first;
}

// Fixed width with leading zeros, so names sort by time: 5 March 2031 at 9:07:03 gives
// 20310305-090703.
QString NewEntrySheetModel::stamp(Instant instant, const Calendar& calendar) {
    const DateComponents c = calendar.components(instant);
    return QString::asprintf("%04d%02d%02d-%02d%02d%02d", int(c.year), int(c.month), int(c.day), int(c.hour),
                             int(c.minute), int(c.second));
}

QCoro::Task<void> NewEntrySheetModel::addImage(PastedImage image) {
    QPointer<NewEntrySheetModel> self = this;
    const QMimeType type = QMimeDatabase().mimeTypeForName(image.mime);
    // The name is made before the wait, so it carries the moment of pasting and not the moment the
    // file was stored.
    const QString name = QStringLiteral("photo-") + stamp(environment_.clock(), environment_.calendar) +
                         QLatin1Char('.') + preferredSuffix(type, QStringLiteral("png"));
    const QString mime = type.isValid() ? type.name() : kOctetStream;
    const QByteArray bytes = image.data;
    QCoro::Task<std::optional<StoredFile>> storing =
        importInBackground([bytes](const AttachmentFiles& files) { return files.store(bytes); });
    const std::optional<StoredFile> stored = co_await storing;
    // No attachment is added for a failed import, so each one in the list has a stored file behind
    // it.
    if (!self || !stored) co_return;
    appendAttachment(AttachmentDraft{environment_.newId(environment_.clock()), AttachmentKind::photo, *stored, mime,
                                     name, std::nullopt, std::nullopt, std::nullopt});
}

QCoro::Task<void> NewEntrySheetModel::importPath(QString path, bool asPhoto) {
    QPointer<NewEntrySheetModel> self = this;
    QMimeDatabase types;
    QString name = QFileInfo(path).fileName();
    QString mime;
    AttachmentKind kind = AttachmentKind::file;
    if (asPhoto) {
        // A picked photo: named by the moment of the pick, typed by its content.
        const QMimeType type = types.mimeTypeForFile(path);
        name = QStringLiteral("photo-") + stamp(environment_.clock(), environment_.calendar) + QLatin1Char('.') +
               preferredSuffix(type, QStringLiteral("jpg"));
        mime = type.isValid() && !type.isDefault() ? type.name() : kOctetStream;
        kind = AttachmentKind::photo;
    } else {
        // Judged by the extension alone, without reading the file. A picked scan.png becomes a
        // photo but keeps its name, while an unknown extension gives a plain file with the generic
        // type.
        const QMimeType type = types.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
        mime = type.isValid() && !type.isDefault() ? type.name() : kOctetStream;
        kind = mime.startsWith(QLatin1String("image/")) ? AttachmentKind::photo : AttachmentKind::file;
    }
    QCoro::Task<std::optional<StoredFile>> importing =
        importInBackground([path](const AttachmentFiles& files) { return files.importFile(path); });
    const std::optional<StoredFile> stored = co_await importing;
    if (!self || !stored) co_return;
    appendAttachment(AttachmentDraft{environment_.newId(environment_.clock()), kind, *stored, mime, name, std::nullopt,
                                     std::nullopt, std::nullopt});
}

// Each image or path gets a task of its own and none is waited for, so attachments appear in the
// order their storing ends, which may differ from the order pasted.
void NewEntrySheetModel::addPasted(const PastedContent& content) {
    if (const auto* images = std::get_if<std::vector<PastedImage>>(&content)) {
        for (const PastedImage& image : *images) {
            // The image is passed by value, because the caller's content may be gone before the
            // task finishes.
            [](NewEntrySheetModel* sheet, PastedImage one) -> QCoro::Task<void> {
                co_await sheet->addImage(std::move(one));
            }(this, image);
        }
        return;
    }
    for (const QString& path : std::get<QStringList>(content)) addFile(path);
}

void NewEntrySheetModel::addFile(const QString& path) {
    [](NewEntrySheetModel* sheet, QString file) -> QCoro::Task<void> {
        co_await sheet->importPath(std::move(file), false);
    }(this, path);
}

void NewEntrySheetModel::addPhoto(const QString& path) {
    [](NewEntrySheetModel* sheet, QString file) -> QCoro::Task<void> {
        co_await sheet->importPath(std::move(file), true);
    }(this, path);
}

void NewEntrySheetModel::chooseKind(ItemKind kind) {
    EntryDraft draft = draft_;
    draft.choose(kind, environment_.clock(), environment_.calendar);
    setDraft(std::move(draft));
}

// The schedule used for conflicts. Only a task with a time has a duration, 60 minutes unless one
// was given; anything else passes none.
ScheduleDraft NewEntrySheetModel::scheduleDraft() {
    const EntryDraft::Resolved& r = resolved();
    const ItemTiming timing = PhraseParser::timing(r.date, r.time, environment_.calendar);
    const std::optional<int64_t> duration =
        r.time && r.kind == ItemKind::task ? std::optional<int64_t>(r.duration.value_or(60)) : std::nullopt;
    return ScheduleDraft(timing, duration, environment_.clock(), environment_.calendar);
}

void NewEntrySheetModel::setScheduleDraft(const ScheduleDraft& value) {
    const Calendar& calendar = environment_.calendar;
    EntryDraft draft = draft_;
    draft.date = Override<LocalDate>(LocalDate::fromInstant(value.date, calendar));
    const DateComponents time = calendar.components(value.time);
    draft.time = Override<ClockTime>(ClockTime(time.hour, time.minute));
    setDraft(std::move(draft));
}

// The schedule as the date and time fields show it, with separate switches for day and time;
// setWhenDraft() takes it back.
ScheduleDraft NewEntrySheetModel::whenDraft() {
    const Calendar& calendar = environment_.calendar;
    const EntryDraft::Resolved& r = resolved();
    ScheduleDraft value(environment_.clock());
    if (r.date) {
        value.hasDate = true;
        value.date = r.date->startOfDay(calendar);
    }
    if (r.time) {
        value.hasTime = true;
        const DateComponents day = calendar.components(value.date);
        // A local time may be missing or doubled when clocks change. If they jump from 2:00 to
        // 3:00, 2:30 is shown as 3:30; in a repeated hour the earlier one is taken. If no instant
        // can be made, the time falls back to value.date.
        value.time = calendar
                         .instant(day.year, day.month, day.day, r.time->hour(), r.time->minute(), 0,
                                  SkippedTime::ShiftByGap, RepeatedTime::Earlier)
                         .value_or(value.date);
    }
    value.durationMin = r.duration.value_or(60);
    return value;
}

// Compares the new value with the schedule resolved before the change, to tell a switch just
// turned on from an edited time.
void NewEntrySheetModel::setWhenDraft(const ScheduleDraft& value) {
    const Calendar& calendar = environment_.calendar;
    const EntryDraft::Resolved r = resolved();
    EntryDraft draft = draft_;
    // Without a day the entry becomes a note, and the time and duration in the value are not read.
    if (!value.hasDate) {
        draft.choose(ItemKind::note, environment_.clock(), calendar);
        setDraft(std::move(draft));
        return;
    }
    draft.date = Override<LocalDate>(LocalDate::fromInstant(value.date, calendar));
    if (!value.hasTime) {
        draft.time = clearedOverride<ClockTime>();
    } else if (!r.time) {
        // Switched on just now: the next whole hour, not the current minute.
        draft.time = Override<ClockTime>(EntryDraft::nextSlot(environment_.clock(), calendar).time);
    } else {
        const DateComponents time = calendar.components(value.time);
        draft.time = Override<ClockTime>(ClockTime(time.hour, time.minute));
    }
    // Other kinds don't store a duration, so the 60 that whenDraft() fills in for display doesn't
    // end up in their draft.
    if (r.kind == ItemKind::task) draft.duration = Override<int>(int(value.durationMin));
    // A note that gets a day becomes what its schedule makes it.
    if (!r.date && draft.kind == ItemKind::note) draft.kind.reset();
    setDraft(std::move(draft));
}

// Hidden only for a note without a day; a dated note and every other kind show the fields.
bool NewEntrySheetModel::showsScheduleFields() {
    const EntryDraft::Resolved& r = resolved();
    return !(r.kind == ItemKind::note && !r.date);
}

bool NewEntrySheetModel::showsAlarmSwitch() {
    const EntryDraft::Resolved& r = resolved();
    return r.date && r.kind != ItemKind::note;
}

// Turning the alarm off goes through remove() instead of just clearing the flag, because the alarm
// can also come from a word in the phrase.
void NewEntrySheetModel::setAlarm(bool on) {
    EntryDraft draft = draft_;
    if (on)
        draft.important = true;
    else
        draft.remove(PhraseComponent::alarm);
    setDraft(std::move(draft));
}

std::optional<Interval> NewEntrySheetModel::conflictInterval() {
    const ItemKind kind = resolved().kind;
    return scheduleDraft().taskInterval(kind, environment_.calendar);
}

// Never earlier than now: for a task set at 9:00 it is 9:40 if the clock says 9:40, and for one at
// 11:00 it stays 11:00. Empty when there is no conflict interval.
std::optional<Instant> NewEntrySheetModel::busyAnchor() {
    const std::optional<Interval> interval = conflictInterval();
    if (!interval) return std::nullopt;
    return std::max(interval->start, environment_.clock());
}

// Repeats every year with no end set here; setListId() supplies the day through the draft's date.
RRule NewEntrySheetModel::birthdaysRule() {
    RRule rule;
    rule.frequency = RRule::Frequency::yearly;
    rule.interval = 1;
    return rule;
}

}  // namespace tavlin
