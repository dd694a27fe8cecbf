#pragma once

#include <QSettings>

#include <memory>

#include "app/app_account.h"
#include "app/presented.h"
#include "app/quick_entry_mode.h"
#include "app/undo_offer.h"
#include "platform/instance_lock.h"
#include "records/entity_id.h"
#include "records/item.h"
#include "scheduling/occurrence.h"
#include "store/app_language.h"
#include "store/attachment_files.h"
#include "store/occurrence_queries.h"
#include "store/tavlin_store.h"

#include <QCoroTask>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavlin {

class AlarmDeliveryMonitor;
class AlarmRinger;
class ForegroundNotificationPresenter;
class NotificationCentre;
class NotificationScheduler;
class ReminderEngine;
class TodayStatus;

// How an occurrence is opened inside a main window: in its inspector, or by closing it.
struct OpenItemAction {
    std::function<void(const Occurrence&)> open;
    std::function<void()> close;
};

// Names one attachment file (by its content hash) under a file name and media type: the key of the model's
// cache of named local copies.
struct AttachmentRef {
    QString sha256;
    QString fileName;
    QString mediaType;
    bool operator==(const AttachmentRef&) const = default;
};
inline size_t qHash(const AttachmentRef& ref, size_t seed = 0) {
    return qHashMulti(seed, ref.sha256, ref.fileName, ref.mediaType);
}

// The central object of the running application, on the GUI thread: it owns the store and the attachment
// file store and holds the requests the interface acts on (the sheet, the error message, the undo offer).
// Views change data only through it: a store operation runs on a worker and the model resumes on the GUI
// thread, turning any error into a sentence in the chosen language.
//
// The model makes the account (always) and synchronisation (with the store) when it is created, through
// the maker it is given; the reminder engine, the alarm-delivery monitor and the today status join it when
// start-up attaches them.
class AppModel : public QObject {
    Q_OBJECT
public:
    using Presented = tavlin::Presented;

    // What start-up opened: the store and the file store, or the start-up message of the failure and, for
    // the console, its cause (the error's own text and the file it concerns).
    struct Opened {
        std::optional<TavlinStore> store;
        std::optional<AttachmentFiles> files;
        std::optional<QString> startupError;
        std::optional<QString> startupCause = std::nullopt;
        // Held while the model has the store: the running application's claim on it.
        std::unique_ptr<InstanceLock> storeLock = nullptr;
        // The failure: another process holds the claim on the store.
        bool heldElsewhere = false;
    };
    // Opens the store on the database in the resolved data folder and the attachment folder beside it, claimed
    // for this process: while another process holds the claim (another instance on the same data, which the
    // single-instance channel can miss when the runtime folders differ), it fails with a sentence saying so.
    static Opened openDefault();
    // Opens the store on the database file and the attachment folder given.
    static Opened open(const QString& databasePath, const QString& attachmentsPath);
    // path: the file the error concerns, when known.
    static Opened failed(const std::exception_ptr& error, const QString& path = {});

    // `makeAccount`: makes the account and synchronisation (none: the model has no account, as in tests).
    explicit AppModel(Opened opened, const AppAccountMaker& makeAccount = {}, QObject* parent = nullptr);
    ~AppModel() override;

    const TavlinStore* store() const { return store_ ? &*store_ : nullptr; }
    const AttachmentFiles* files() const { return files_ ? &*files_ : nullptr; }
    const std::optional<QString>& startupError() const { return startupError_; }
    // Whether the start-up error is that another process holds the store.
    bool storeHeldElsewhere() const { return heldElsewhere_; }
    // The console line of a failed start-up, "Tavlin error: <cause>"; the model prints it when made.
    const std::optional<QString>& startupReport() const { return startupReport_; }

    // Named local copies of attachment files already made this run (file paths), for the attachment views.
    QHash<AttachmentRef, QString> namedCopies;

    const std::optional<Presented>& presented() const { return presented_; }
    void setPresented(std::optional<Presented> request);  // notifies on every assignment
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    void setErrorMessage(std::optional<QString> message);  // notifies only on a change
    const std::optional<UndoOffer>& undoOffer() const { return undoOffer_; }
    void setUndoOffer(std::optional<UndoOffer> offer);  // notifies on every assignment
    bool reviewRequested() const { return reviewRequested_; }
    void setReviewRequested(bool requested);
    const std::optional<QuickEntryMode>& quickEntryRequest() const { return quickEntryRequest_; }
    // Whether the waiting request came from a link rather than from the person's own action in a menu or
    // panel: a link never starts voice capture by itself.
    bool quickEntryFromLink() const { return quickEntryFromLink_; }
    // Notifies only on a change of the mode or of its origin.
    void setQuickEntryRequest(std::optional<QuickEntryMode> mode, bool fromLink = false);
    // Takes the waiting request as the new-entry sheet (no list, no start), clearing it; none when none waits.
    std::optional<Presented> takeQuickEntryRequest();
    const std::optional<EntityID>& birthdaysListId() const { return birthdaysListId_; }
    void setBirthdaysListId(std::optional<EntityID> id);  // notifies only on a change

    // Starts reading the entries of `day` on a worker, for the today screen to take when it first observes that
    // day (`takeDayReadAhead`): a start's first read of the day then runs while the window is made.
    void readDayAhead(const LocalDate& day, const Calendar& calendar);
    // What readDayAhead read for `day` in `calendar`, once, whether or not its read has ended; null for any other
    // day or calendar, and once the start-up work (`bootstrap`) has begun.
    std::shared_ptr<OccurrenceQueries::KeptOneOffs> takeDayReadAhead(const LocalDate& day, const Calendar& calendar);

    // Start-up work of the first window: learns the stored sign-in while it is unknown (also without a store),
    // then ensures the birthdays list and follows its id, and once per run removes attachment files nothing
    // has referenced for a day. Safe to run more than once: each one-time step guards itself.
    QCoro::Task<void> bootstrap();

    // Runs a store operation on a worker; true on success, false after reporting its error. Without a
    // store it does not run the operation, shows the start-up message and gives false.
    QCoro::Task<bool> run(StoreOperation operation);
    // Starts `run` and returns at once; errors reach the user through `report`.
    void perform(StoreOperation operation);
    // One console line "Tavlin error: <description>", then the error's sentence as the error message.
    void report(const std::exception_ptr& error);

    void chooseLanguage(AppLanguage language);

    // The account and synchronisation made with the model; none when it was made without a maker.
    AppAccount* account() const { return account_; }

    // The reminder engine, made by attachNotifications once the store is open; none before or without a store.
    ReminderEngine* engine() const { return engine_.get(); }
    // Makes the notification scheduler on the centre and the reminder engine over the store (once). The engine
    // starts with start(), from the start-up work of the first window.
    // `ringer`: rings the plan's alarms on this computer (none: no alarms ring here); `when`: the timing text of
    // a notification's body (none: bodies carry no time); `presenter`: tells the engine of the notifications
    // shown in front and their answers (none: the engine hears of them at its next reconciliation). Each must
    // outlive the model.
    void attachNotifications(NotificationCentre& centre, AlarmRinger* ringer = nullptr,
                             std::function<std::optional<QString>(const ItemTiming&)> when = {},
                             ForegroundNotificationPresenter* presenter = nullptr);
    // Marks an entry (or one occurrence of a repeating entry) done, or open again when it is done.
    void toggleDone(const Occurrence& occurrence);
    // Opens an occurrence through the window's action, or as the item sheet when there is none.
    void open(const Occurrence& occurrence, const OpenItemAction* action);

    // Undo.
    void offerUndo(const QString& message, StoreOperation undo);
    void performUndo(const UndoOffer& offer);
    // Deletes an item with what hangs on it and offers to bring it all back.
    QCoro::Task<bool> deleteItem(EntityID id, QString title);
    void deleteItem(const Item& item);
    // Runs an edit of one item (returning the ids of the reminders it created) and offers an undo that puts
    // back only the fields the edit changed and nobody has changed since.
    // When `storedBefore` is given and `change` fills it (with the entry as stored, read inside its own write),
    // the undo compares against that instead of `before`, so a copy the caller held too long cannot put back
    // values another device changed meanwhile.
    using ItemChange = std::function<std::vector<EntityID>(const TavlinStore&)>;
    QCoro::Task<bool> updateWithUndo(Item before, QString message, ItemChange change,
                                     std::shared_ptr<std::optional<Item>> storedBefore = {});

    // Today's overdue and upcoming entries for the tray and the badge. The today folder sits above this one, so
    // start-up makes it and hands it over right after the model (none before); the model lets go of it
    // before its store.
    TodayStatus* today() const { return today_.get(); }
    void setToday(std::shared_ptr<TodayStatus> status);

    // The alarm-delivery monitor of the phone's alarms. The alarms folder sits above this one, so start-up makes
    // it and hands it over once the store is open (none before or without a store).
    AlarmDeliveryMonitor* delivery() const { return delivery_.get(); }
    void setDelivery(std::shared_ptr<AlarmDeliveryMonitor> monitor);

    // The console the model reports to (a warning of Qt's message log by default: standard error and the log).
    void setConsole(std::function<void(const QString&)> console) { console_ = std::move(console); }

Q_SIGNALS:
    void presentedChanged();
    void errorMessageChanged();
    void undoOfferChanged();
    void reviewRequestedChanged();
    void quickEntryRequestChanged();
    void birthdaysListIdChanged();
    void todayChanged();
    void deliveryChanged();

private:
    // What a worker hands back: the error of its body, if any.
    struct Outcome {
        std::exception_ptr error;
    };
    // Runs `body` on a worker thread once every body handed over before it has finished: the person's changes
    // reach the store in the order they were made. The caller awaits the future and resumes on its own thread.
    QFuture<Outcome> onWorker(std::function<void()> body);

    struct DayReadAhead {
        LocalDate day;
        Calendar calendar;
        std::shared_ptr<OccurrenceQueries::KeptOneOffs> kept;
    };

    std::unique_ptr<InstanceLock> storeLock_;
    std::optional<TavlinStore> store_;
    std::optional<DayReadAhead> dayReadAhead_;
    std::optional<AttachmentFiles> files_;
    std::optional<QString> startupError_;
    std::optional<QString> startupReport_;
    bool heldElsewhere_ = false;

    std::optional<Presented> presented_;
    std::optional<QString> errorMessage_;
    std::optional<UndoOffer> undoOffer_;
    bool reviewRequested_ = false;
    std::optional<QuickEntryMode> quickEntryRequest_;
    bool quickEntryFromLink_ = false;
    std::optional<EntityID> birthdaysListId_;
    bool collectedGarbage_ = false;
    bool birthdaysObserved_ = false;
    Observation birthdaysObserver_;

    std::function<void(const QString&)> console_;
    AppAccount* account_ = nullptr;  // a child of the model

    std::unique_ptr<QSettings> engineDefaults_;
    std::unique_ptr<NotificationScheduler> notifications_;
    std::unique_ptr<ReminderEngine> engine_;
    // Operations waiting to run, in the order handed over; one pool task at a time runs them (shared with it, so
    // the queue outlives the model while its last operations finish).
    struct OperationQueue;
    std::shared_ptr<OperationQueue> operations_;
    std::shared_ptr<TodayStatus> today_;
    std::shared_ptr<AlarmDeliveryMonitor> delivery_;  // like today_, its deleter comes with it  // its deleter comes
                                                      // with it: this folder cannot see the type
};

}  // namespace tavlin
