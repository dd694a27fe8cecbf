#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <memory>

#include "db/database_suspension.h"
#include "db/database_writer.h"
#include "db/store_error.h"
#include "db/value_observation.h"
#include "records/instant.h"

// Types of the core writes, reads, observers and search.
#include "records/calendar.h"
#include "records/day_note.h"
#include "records/day_off.h"
#include "records/item.h"
#include "records/json_value.h"
#include "records/local_date.h"
#include "records/reminder.h"
#include "records/setting.h"
#include "records/subtask.h"
#include "records/tavlin_list.h"
#include "store/deleted_records.h"

// Types of the store features.
#include "records/attachment.h"
#include "records/habit.h"
#include "records/habit_log.h"
#include "records/habit_stage.h"
#include "records/habit_task.h"
#include "records/reminder_alert_status.h"
#include "store/alert_inputs.h"
#include "store/attachment_records.h"
#include "store/habit_data.h"
#include "store/settings_map.h"

// Types of the occurrence, series, reschedule, trigger and birthdays-list operations.
#include "records/occurrence_exception.h"
#include "records/occurrence_start.h"
#include "records/trigger_reminder.h"
#include "scheduling/occurrence.h"
#include "scheduling/rescheduler.h"
#include "store/place_triggers.h"

// Types of the synchronisation-side operations.
#include "records/alert_ack.h"
#include "replication/record_state.h"
#include "replication/sync_wire.h"
#include "store/alarm_delivery.h"

namespace tavlin {

class AttachmentFiles;

// The one object through which the application reaches its data: it owns the database (a file in the
// data folder, or a private in-memory database), brings its schema up to date when it opens, and runs
// every read, write and observation. Immutable after construction and safe to share between threads;
// copies share the same database and clock.
//
// Operations of the store are member functions declared here and defined in their own .cpp files of
// src/store (one file per group of operations). They reach SQLite only through write/read/observe and
// take the current instant only from clock(), read inside their transaction.
class TavlinStore final {
public:
    using Clock = std::function<Instant()>;

    // The current system time; the default clock of a file store.
    static Clock systemClock();

    // Opens (creating if needed, parent folders included) the database file at filePath in write-ahead-log
    // mode and applies the missing migrations. Throws std::filesystem::filesystem_error when the folder
    // cannot be made, DatabaseError when the file cannot be opened or a migration fails.
    explicit TavlinStore(const QString& filePath, Clock clock = systemClock());
    // A private, empty in-memory database, migrated like a file.
    static TavlinStore inMemory(Clock clock);

    // Posted through DatabaseSuspension::post, these suspend and resume every file store of the process
    // (an in-memory store ignores them); while suspended its operations fail with a DatabaseError.
    static inline const QString& suspendNotification = DatabaseSuspension::suspendNotification;
    static inline const QString& resumeNotification = DatabaseSuspension::resumeNotification;

    // One write transaction on the serial writer, in submission order; any exception rolls it back.
    template <class F>
    auto write(F&& body) const {
        return writer_->write(std::forward<F>(body));
    }
    // One consistent snapshot of the last committed state (concurrent with writes on a file store).
    template <class F>
    auto read(F&& body) const {
        return writer_->read(std::forward<F>(body));
    }
    // The stream of the store: the first value of fetch at once, then a new value after every commit that
    // changed what fetch read, equal values dropped, delivered in commit order through executor. The
    // first error ends it; dropping the handle cancels it. Creating it never fails.
    template <class T>
    Observation observe(std::function<T(Database&)> fetch, Executor executor, std::function<void(const T&)> onValue,
                        std::function<void(std::exception_ptr)> onError = {}) const {
        return writer_->observe<T>(std::move(fetch), std::move(executor), std::move(onValue), std::move(onError));
    }

    // The store's only source of the current instant; callable from any thread.
    const Clock& clock() const { return clock_; }
    Instant now() const { return clock_(); }

    DatabaseWriter& writer() const { return *writer_; }
    // The end of the store for every copy of it: waits for the reads and writes already running, moves every
    // change into the database file (no write-ahead log is left) and closes its connections; each later
    // operation through any copy fails with a DatabaseError. For the end of a run, once its owner is done with it.
    void close() const { writer_->close(); }

    // --- Operations of the store, by group (declarations here, definitions in their own files). ---

    // --- Core writes, reads, observers and search -------------------------------------------------
    // (store/core_writes.cpp, store/core_reads.cpp). Every write is one write transaction that records
    // its change; a missing or deleted record fails with StoreError::notFound(table name, lowercase id
    // or setting key); a write that changes nothing writes and records nothing and returns the stored
    // record. Reads run in one read transaction and never return soft-deleted rows.

    // Items. saveItem runs inside the caller's write transaction; the others open their own.
    Item saveItem(Database& database, const Item& item) const;
    Item createItem(const Item& item) const;
    Item updateItem(const Item& item) const;
    Item setDone(const EntityID& id, bool done) const;
    Item moveItem(const EntityID& id, const std::optional<EntityID>& toList) const;
    Item setKind(const EntityID& id, ItemKind kind) const;
    Item setTiming(const EntityID& id, const ItemTiming& timing, std::optional<int64_t> durationMin) const;

    // Lists. Deleting a list takes its live items out of it (each normalized).
    TavlinList createList(const TavlinList& list) const;
    TavlinList updateList(const TavlinList& list) const;
    void updateLists(const std::vector<TavlinList>& lists) const;
    void deleteList(const EntityID& id) const;

    // Deleting an item with its live attachments, exceptions, subtasks and reminders; the undo set.
    DeletedRecords deleteItem(const EntityID& id) const;
    void restore(const DeletedRecords& records) const;

    // Subtasks and reminders.
    Subtask createSubtask(const Subtask& subtask) const;
    Subtask updateSubtask(const Subtask& subtask) const;
    Subtask setSubtaskDone(const EntityID& id, bool done) const;
    Subtask renameSubtask(const EntityID& id, const QString& title) const;
    void deleteSubtask(const EntityID& id) const;
    Reminder createReminder(const Reminder& reminder) const;
    Reminder updateReminder(const Reminder& reminder) const;
    void deleteReminder(const EntityID& id) const;

    // Day notes and days off by date (one preferred row per date), settings by key.
    void setDayNote(const LocalDate& date, const QString& text) const;
    void setDayOff(const LocalDate& date, bool isOff) const;
    void writeDayOff(Database& database, const LocalDate& date, bool isOff) const;  // caller's transaction
    void setSetting(const QString& key, const JSONValue& value) const;
    void deleteSetting(const QString& key) const;

    // Items whose title or text holds every word of the query (case and diacritics folded), open
    // before done, later edits first; at most limit of them.
    std::vector<Item> searchItems(const QString& query, int64_t limit) const;

    // One-time reads.
    std::vector<TavlinList> lists() const;
    std::optional<Item> item(const EntityID& id) const;
    std::vector<Item> items(const EntityID& inList) const;
    std::vector<Item> inboxItems() const;
    std::vector<Item> scheduledItems(const LocalDate& from, const LocalDate& through, const Calendar& calendar) const;
    // The overdue items before the day, then the items of the day, from one snapshot.
    std::vector<Item> todayItems(const LocalDate& day, const Calendar& calendar) const;
    std::vector<Subtask> subtasks(const EntityID& of) const;
    std::vector<Reminder> reminders(const EntityID& of) const;
    std::optional<DayNote> dayNote(const LocalDate& day) const;
    std::vector<DayOff> daysOff(const LocalDate& from, const LocalDate& through) const;
    std::optional<Setting> setting(const QString& key) const;

    // Observers: the read's value at once, then each changed value (see observe()).
    using ItemsHandler = std::function<void(const std::vector<Item>&)>;
    using ErrorHandler = std::function<void(std::exception_ptr)>;
    Observation observeItem(const EntityID& id, Executor executor,
                            std::function<void(const std::optional<Item>&)> onValue, ErrorHandler onError = {}) const;
    Observation observeLists(Executor executor, std::function<void(const std::vector<TavlinList>&)> onValue,
                             ErrorHandler onError = {}) const;
    Observation observeItems(const EntityID& inList, Executor executor, ItemsHandler onValue,
                             ErrorHandler onError = {}) const;
    Observation observeInboxItems(Executor executor, ItemsHandler onValue, ErrorHandler onError = {}) const;
    // The number of items the inbox holds (what a badge shows, without reading the items).
    Observation observeInboxCount(Executor executor, std::function<void(const int64_t&)> onValue,
                                  ErrorHandler onError = {}) const;
    Observation observeOpenNotes(Executor executor, ItemsHandler onValue, ErrorHandler onError = {}) const;
    // Keeps the day it was made for, also after midnight.
    Observation observeTodayItems(const LocalDate& day, const Calendar& calendar, Executor executor,
                                  ItemsHandler onValue, ErrorHandler onError = {}) const;
    Observation observeOpenItemCounts(Executor executor,
                                      std::function<void(const std::map<EntityID, int64_t>&)> onValue,
                                      ErrorHandler onError = {}) const;
    Observation observeSubtasks(const EntityID& of, Executor executor,
                                std::function<void(const std::vector<Subtask>&)> onValue,
                                ErrorHandler onError = {}) const;
    Observation observeDayNote(const LocalDate& day, Executor executor,
                               std::function<void(const std::optional<DayNote>&)> onValue,
                               ErrorHandler onError = {}) const;
    Observation observeDaysOff(const LocalDate& from, const LocalDate& through, Executor executor,
                               std::function<void(const std::vector<DayOff>&)> onValue,
                               ErrorHandler onError = {}) const;
    // --- end of core writes, reads, observers and search ------------------------------------------

    // --- Store features: item creation, alerts, settings, attachments, habits ----------------------
    // (store/item_creation.cpp, alert_inputs.cpp, alert_statuses.cpp, settings_map.cpp,
    // attachment_records.cpp, habit_data.cpp, programme_save.cpp). Same write rules as the core.

    // An item with its reminders and attachments in one transaction (each stored under the item,
    // live); a duplicate id stores nothing. updateItem saves the item (saveItem) and adds the reminders,
    // even when the item is unchanged.
    Item createItem(const Item& item, const std::vector<Reminder>& reminders,
                    const std::vector<Attachment>& attachments) const;
    Item updateItem(const Item& item, const std::vector<Reminder>& addingReminders) const;
    // One alarm-level reminder at fireAt; the item's earlier snooze reminders are soft-deleted.
    Reminder replaceSnoozeReminder(const EntityID& itemId, Instant fireAt) const;
    Observation observeReminders(const EntityID& of, Executor executor,
                                 std::function<void(const std::vector<Reminder>&)> onValue,
                                 ErrorHandler onError = {}) const;

    // The alert-planning snapshot (one read); the changes to it after a position of the change journal (the
    // whole snapshot without one), to bring a snapshot up to date with AlertQueries::apply, with the items of
    // `alsoRead` read again as if changed; and the journal's position, observed: each value means the inputs
    // changed.
    AlertInputs alertInputs(const LocalDate& today, const Calendar& calendar) const;
    AlertInputChanges alertInputChanges(std::optional<int64_t> position, const LocalDate& today,
                                        const Calendar& calendar, const QSet<EntityID>& alsoRead = {}) const;
    Observation observeAlertInputChanges(Executor executor, std::function<void(int64_t)> onValue,
                                         ErrorHandler onError = {}) const;

    // This device's alert statuses. A replacement leaves the table holding `statuses` and writes only the rows
    // whose content (updatedAt aside) differs: none when nothing does, so observers are not woken.
    using StatusesHandler = std::function<void(const std::vector<ReminderAlertStatus>&)>;
    void replaceAlertStatuses(const std::vector<ReminderAlertStatus>& statuses) const;
    // The same, given that the table holds the rows `stored` describes (what the caller's last replacement
    // wrote): reads nothing, and compares in order, so a list equal to them opens no write. Gives what the table
    // then holds, for the next replacement.
    AlertStatusDigests replaceAlertStatuses(const AlertStatusDigests& stored,
                                            const std::vector<ReminderAlertStatus>& statuses) const;
    // Writes `changed` (rows new to the table or with other content, one per key) and deletes the rows of the
    // keys `gone`, leaving every other row as it is; opens no write when both are empty.
    void updateAlertStatuses(const std::vector<ReminderAlertStatus>& changed,
                             const std::vector<std::pair<EntityID, std::optional<OccurrenceStart>>>& gone) const;
    std::vector<ReminderAlertStatus> alertStatuses() const;
    // The statuses in a problem state: a planning run that leaves every row armed or deferred wakes nobody.
    Observation observeAlertProblems(Executor executor, StatusesHandler onValue, ErrorHandler onError = {}) const;
    Observation observeAlertStatuses(const EntityID& itemId, Executor executor, StatusesHandler onValue,
                                     ErrorHandler onError = {}) const;

    // The live settings as one map; a batch writes each changed key as its own change, in key order.
    SettingsMap settings() const;
    Observation observeSettings(Executor executor, std::function<void(const SettingsMap&)> onValue,
                                ErrorHandler onError = {}) const;
    void setSettings(const SettingsMap& batch) const;

    // Attachment records and the collection of files that no live record names.
    Attachment addAttachment(const Attachment& attachment) const;
    Attachment setTranscript(const EntityID& id, const std::optional<QString>& transcript) const;
    DeletedRecords deleteAttachment(const EntityID& id) const;
    std::vector<Attachment> attachments(const EntityID& itemId) const;
    Observation observeAttachments(const EntityID& itemId, Executor executor,
                                   std::function<void(const std::vector<Attachment>&)> onValue,
                                   ErrorHandler onError = {}) const;
    Observation observeInboxAttachments(Executor executor, std::function<void(const InboxAttachments&)> onValue,
                                        ErrorHandler onError = {}) const;
    QSet<QString> liveAttachmentHashes() const;
    // Removes the files no live record names whose date is more than `grace` seconds before clock().
    int collectAttachmentGarbage(const AttachmentFiles& files, double grace) const;

    // Habits: the snapshot with the logs from `from` through `through`, and the habit writes.
    HabitData habitData(const LocalDate& from, const LocalDate& through) const;
    Observation observeHabitData(const LocalDate& from, const LocalDate& through, Executor executor,
                                 std::function<void(const HabitData&)> onValue, ErrorHandler onError = {}) const;
    // A habit given with deleted set is deleted like deleteHabit (stages, tasks and logs with it).
    void saveHabit(const Habit& habit) const;
    void deleteHabit(const EntityID& id) const;
    // Creates, edits or revives the one log of the habit and day; the edit runs once, inside the write
    // transaction, and cannot change the log's id, habit or date.
    void updateHabitLog(const EntityID& habitId, const LocalDate& date,
                        const std::function<void(HabitLog&)>& edit) const;
    void saveHabitTask(const HabitTask& task) const;
    void deleteHabitTask(const EntityID& id) const;
    // Makes the habit's live stages and tasks match the two lists, rows written under habitId; an id
    // naming another habit's row fails with notFound (its table, the id).
    void saveProgram(const EntityID& habitId, const std::vector<HabitStage>& stages,
                     const std::vector<HabitTask>& tasks) const;
    // --- end of store features --------------------------------------------------------------------

    // --- Store features: occurrences, series edits, reschedules, triggers, birthdays list ----------
    // (store/occurrence_queries.cpp, occurrence_edits.cpp, series_follow.cpp, series_shift.cpp,
    // reschedule_apply.cpp, place_triggers.cpp, birthdays_list.cpp). Same write rules as the core.

    // The dated lists (see OccurrenceQueries): the days from `from` through `through`, and the today
    // list of one day. The observations keep the days and calendar they were made with.
    using OccurrencesHandler = std::function<void(const std::vector<Occurrence>&)>;
    std::vector<Occurrence> scheduledOccurrences(const LocalDate& from, const LocalDate& through,
                                                 const Calendar& calendar) const;
    Observation observeScheduledOccurrences(const LocalDate& from, const LocalDate& through, const Calendar& calendar,
                                            Executor executor, OccurrencesHandler onValue,
                                            ErrorHandler onError = {}) const;
    std::vector<Occurrence> todayOccurrences(const LocalDate& day, const Calendar& calendar) const;
    Observation observeTodayOccurrences(const LocalDate& day, const Calendar& calendar, Executor executor,
                                        OccurrencesHandler onValue, ErrorHandler onError = {}) const;
    // The item's live exception rows, by id.
    std::vector<OccurrenceException> occurrenceExceptions(const EntityID& of) const;

    // One occurrence of a live item through its one exception row (see OccurrenceEdits::write); each
    // returns the row as it stands. Done stamps done_at from the clock; a move un-skips and sets the
    // occurrence's own duration (none clears it); a skip keeps the rest.
    OccurrenceException setOccurrenceDone(const EntityID& itemId, const OccurrenceStart& original, bool done) const;
    OccurrenceException moveOccurrence(const EntityID& itemId, const OccurrenceStart& original, const ItemTiming& to,
                                       std::optional<int64_t> durationMin) const;
    OccurrenceException skipOccurrence(const EntityID& itemId, const OccurrenceStart& original) const;

    // Inside the caller's write transaction, after an item write: re-keys the item's exceptions when
    // only its start moved, keeps those the new series still has when its rule changed, drops them
    // all when it stopped repeating, lost its timing or rule, or was deleted.
    void followSeriesChange(Database& database, const Item& before, const Item& after) const;
    // Moves the series so that its occurrence `from` lands on `to`; the move of that occurrence is
    // cleared first and the exceptions follow. The duration is stored as given.
    Item shiftSeries(const EntityID& itemId, const OccurrenceStart& from, const ItemTiming& to,
                     std::optional<int64_t> durationMin, const Calendar& calendar) const;

    // The moves in order, then the day off, in one transaction. A whole item takes its new timing (its
    // series follows, its absolute reminders shift by the start's elapsed change, its snooze reminders
    // go); an occurrence takes a moved exception. A missing item stores nothing of the batch.
    void applyReschedules(const std::vector<Reschedule>& reschedules, const std::optional<LocalDate>& dayOff,
                          const Calendar& calendar) const;
    // Elapsed seconds from the start of `from` to the start of `to`; none when either has no timing.
    static std::optional<double> startShift(const ItemTiming& from, const ItemTiming& to, const Calendar& calendar);

    // Place and car-connection triggers (see place_triggers.h for the reads).
    std::vector<TriggerReminder> triggers(const EntityID& of) const;
    Observation observeTriggers(const EntityID& of, Executor executor,
                                std::function<void(const std::vector<TriggerReminder>&)> onValue,
                                ErrorHandler onError = {}) const;
    std::vector<ActiveTrigger> activeTriggers() const;
    Observation observeActiveTriggers(Executor executor, std::function<void(const std::vector<ActiveTrigger>&)> onValue,
                                      ErrorHandler onError = {}) const;
    std::vector<TriggerReminder> recentPlaces(int64_t limit) const;
    // A plain insert: an id stored before, deleted or not, fails with the uniqueness error.
    void addTrigger(const TriggerReminder& trigger) const;
    void deleteTrigger(const EntityID& id) const;

    // The birthdays list: created with its setting when the store has no such setting, else the list
    // the setting names (none when it names no live list; nothing is created then).
    static const QString birthdaysListSetting;  // "default_list.birthdays"
    std::optional<EntityID> ensureBirthdaysList(const QString& title) const;
    std::optional<EntityID> birthdaysListId() const;
    // --- end of occurrences, series edits, reschedules, triggers, birthdays list -------------------

    // --- Synchronisation side: binding, outbox, pulled pages, alarm delivery, diagnostics -----------
    // (store/sync_binding.cpp, outbox_draining.cpp, pulled_pages.cpp, day_dedup.cpp,
    // birthdays_following.cpp, alarm_delivery.cpp, replication_diagnostics.cpp). Operations that take
    // a Database run inside the caller's write transaction; the others are one read or one write.

    // This device's clock node; notFound("sync_meta", "hlc_node") when it is missing.
    QString nodeId() const;
    // The bound account's pull position; 0 when unbound or when the stored text is not a 64-bit integer.
    std::int64_t syncCursor() const;
    bool initialUploadPending() const;
    // Binds the store to another account: its cursor back to 0, the outbox and the uploaded-file
    // list emptied, every live record queued for the initial upload. False (nothing written) when
    // that account is already bound.
    bool bindAccount(const QString& userId) const;
    // Queues one "create" change per queued record whose state is live, unpinned and has fields, in
    // queue order and with the state's own stamps; empties the queue and clears the flag.
    void finishInitialUpload() const;

    // Pending outbox rows (failed NULL) by id, at most `limit`, in wire form.
    std::vector<PendingChange> pendingChanges(std::int64_t limit) const;
    // Deletes the acknowledged rows, at most 500 ids per statement; an empty list touches nothing.
    void completeChanges(const std::vector<std::int64_t>& rowIds) const;
    void rejectChange(std::int64_t rowId, const QString& code) const;
    OutboxSummary outboxSummary() const;
    Observation observeOutboxSummary(Executor executor, std::function<void(const OutboxSummary&)> onValue,
                                     ErrorHandler onError = {}) const;
    bool isFileUploaded(const QString& sha256) const;
    void markFileUploaded(const QString& sha256) const;
    static OutboxSummary summary(Database& database);
    // Withdraws every outbox row and the queue entry of a record the server has never seen (queued
    // for the initial upload, or its "create" still pending); otherwise leaves its rows alone.
    static void dropIfNeverSent(Database& database, const QString& entity, const QString& id);

    // One pulled page in one write transaction: each record merged and materialised (or pinned), the
    // clock moved past the page's stamps, the account's cursor set to nextAfter. Returns the number
    // of records applied; 0 and nothing written when userId is not the bound account. A record of an
    // id-keyed entity whose id is not lowercase UUID text is skipped and logged.
    std::int64_t applyPulled(const std::vector<RemoteRecord>& records, std::int64_t nextAfter,
                             const QString& userId) const;
    bool applyRemote(Database& database, const RemoteRecord& record, bool initialUpload) const;
    // Keeps one live day note (other texts folded in) or day off for the pulled row's date.
    void dedupeDay(Database& database, const QString& entity, const QString& id) const;
    // Moves the live items of the list `from` names to the list `to` names and retires the old list.
    void followBirthdaysList(Database& database, const std::optional<JSONValue>& from,
                             const std::optional<JSONValue>& to) const;
    static const QString& birthdaysSettingKey();  // "default_list.birthdays"
    // The live list the birthdays setting names, or none.
    static std::optional<EntityID> birthdaysListId(Database& database);
    Observation observeBirthdaysListId(Executor executor, std::function<void(const std::optional<EntityID>&)> onValue,
                                       ErrorHandler onError = {}) const;

    // This device's acknowledgements become exactly the given ones (rows of other devices in the list
    // are ignored) and its marker is refreshed; `now` dates the marker only.
    void writeAlertAcks(const std::vector<AlertAck>& acks, const QString& deviceName, Instant now) const;
    void refreshMarker(Database& database, const QString& node, const QString& deviceName, Instant now) const;
    // Tombstones this device's marker and live acknowledgements.
    void retireAlarmDevice() const;
    // Every live acknowledgement, by id; observed: a value whenever they change.
    std::vector<AlertAck> alertAcks() const;
    Observation observeAlertAcks(Executor executor, std::function<void(const std::vector<AlertAck>&)> onValue,
                                 ErrorHandler onError = {}) const;

    // Diagnostics of the ledger.
    std::int64_t pinnedRecordCount() const;
    std::optional<RecordState> syncState(const QString& entity, const QString& id) const;
    // --- end of synchronisation side ---------------------------------------------------------------

private:
    TavlinStore(std::shared_ptr<DatabaseWriter> writer, Clock clock);
    void migrate();

    std::shared_ptr<DatabaseWriter> writer_;
    Clock clock_;
};

// For a moment the program knows it is idle after work that freed much: the cached pages of the store's
// connections that no read or write is using (none without a store), then the memory the whole process freed
// (`handFreedMemoryBack`).
void handIdleMemoryBack(const TavlinStore* store);

}  // namespace tavlin
