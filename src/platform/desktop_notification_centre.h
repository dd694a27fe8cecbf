#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QHash>
#include <QSettings>
#include <QTimeZone>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/notification_centre.h"
#include "platform/wall_clock.h"

namespace tavlin {

// The pending list as its file holds it: {"version": 1, "requests": [...], "undelivered": [...]}, each entry
// a request (identifier, content, trigger) with an instant.
struct PendingNotificationList {
    struct Entry {
        NotificationRequest request;
        QDateTime at;  // requests: the next instant it fires; undelivered: the instant it fired
        bool operator==(const Entry&) const = default;
    };
    std::vector<Entry> requests;
    std::vector<Entry> undelivered;  // fired, and not yet accepted by the notification server
    int damaged = 0;                 // entries left out when read

    QByteArray write() const;
    // None, with the reason in `error`, for bytes that are no such list; damaged entries are counted and
    // left out.
    static std::optional<PendingNotificationList> read(const QByteArray& bytes, QString* error = nullptr);
};

// The notification centre on a Linux desktop. Pending requests live in a file of the data folder and fire at their
// exact instant on a wall-clock timer, which is re-armed when the clock is set or the machine resumes. Each delivery
// is a Notify call to org.freedesktop.Notifications (asynchronous, with the default action, the desktop entry and
// the sound hint); the person's click and dismissal come back as ActionInvoked and NotificationClosed, accepted only
// from the name's current owner. A request that fired is no longer pending, but it stays in the file until the
// server has accepted it: a delivery that failed (no server owns the name yet, or it restarts) is sent again
// whenever the name gets an owner and at the next start. Requests that fell due while the application was not
// running, and deliveries still owed from an earlier run, are delivered at start when at most 24 hours late,
// otherwise dropped with a log line; a delivery still owed 24 hours after its instant is dropped the same way. Daily
// requests fire at their wall time in the zone the centre is given, also when the file was written in another zone.
// The decision whether to notify at all is the application's own, asked through the prompt the application installs
// and kept in the settings; nothing waits for the person's answer.
// The file is replaced atomically (one fsync) once per turn of the event loop that changed the list, not once per
// change: a planning run's cancellations and additions, made in one turn, cost one write at its end. flush() writes
// a change still held at once; the destructor does too.
class DesktopNotificationCentre : public NotificationCentre, protected QDBusContext {
    Q_OBJECT
public:
    // Puts the question whether the application may notify to the person and returns at once; `answer` is called
    // later, once, with the answer (true for yes), or with none when the question went without one (closed, the
    // program quitting): the decision then stays open, to be asked again. May throw to say it cannot ask.
    using Prompt = std::function<void(std::function<void(std::optional<bool>)> answer)>;

    static inline const QString service = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString path = QStringLiteral("/org/freedesktop/Notifications");
    // The settings key of the decision: "allowed" or "denied"; absent until the person answered.
    static inline const QString decisionKey = QStringLiteral("tavlin.notifications.decision");
    // How late a request missed while the application was not running may still be delivered.
    static constexpr qint64 lateLimitSeconds = 86400;
    // The most the pending list's file may hold (thousands of requests of a few hundred bytes); a larger one is
    // not read, and is told.
    static constexpr qint64 pendingListSizeLimit = 16 * 1024 * 1024;

    // `file` is the pending list; `zone` the zone of daily triggers; `settings` keeps the decision. Loads the
    // list, drops what fell due too long ago, owes the rest (and what an earlier run still owed) and arms the
    // timer; what is owed is sent once the event loop runs.
    DesktopNotificationCentre(QDBusConnection bus, QString file, QSettings* settings, WallClock* clock, QTimeZone zone,
                              QObject* parent = nullptr);
    ~DesktopNotificationCentre() override;

    void setPrompt(Prompt prompt) { prompt_ = std::move(prompt); }
    // Whether the application is in front: a request firing then is also reported as presented in the foreground.
    void setApplicationActive(std::function<bool()> active) { active_ = std::move(active); }
    // The unique bus name of the notification server whose signals are accepted (empty until known).
    const QString& serverOwner() const { return owner_; }

    Authorization authorizationStatus() const override;
    // Decided: the decision. Undecided: puts the question (unless it is open already) and returns false at once;
    // the answer is kept and reported through authorizationChanged().
    QCoro::Task<bool> requestAuthorization() override;
    // The person's answer to the question put again from the setting ("Открыть настройки"): kept in place of the
    // decision there was, and reported through authorizationChanged().
    void decide(bool allowed);
    // Whether the question is waiting for the person's answer.
    bool asking() const { return asking_; }
    void add(const NotificationRequest& request) override;
    // The requests whose instant has not come yet; fired ones the server has not accepted are not listed.
    std::vector<PendingNotification> pendingRequests() const override;
    // Removes pending requests; a fired request whose delivery is still owed is shown when it can be.
    void removePending(const QStringList& identifiers) override;
    // The identifiers of fired requests the server has not accepted yet, oldest first.
    QStringList undelivered() const;
    // Writes the list to its file now when a change is still held; after it returns the file holds every change.
    void flush();
    // How often the list was written to its file since construction (for logs and tests).
    int writes() const { return writes_; }

Q_SIGNALS:
    // A Notify call was answered (with the server's notification id) or failed; for logs and tests.
    void notifyFinished(const QString& identifier, bool ok);

private Q_SLOTS:
    void onActionInvoked(uint id, const QString& action);
    void onNotificationClosed(uint id, uint reason);

private:
    // What the file last held of an entry: its text and the instant written into it.
    struct Written {
        QByteArray text;
        QDateTime at;
    };
    struct Entry {
        NotificationRequest request;
        QDateTime next;  // the next instant it fires
        Written written = {};
    };
    // A fired request the server has not accepted yet.
    struct Owed {
        NotificationRequest request;
        QDateTime due;         // the instant it fired at
        quint64 serial = 0;    // tells the answers to its Notify calls apart (not stored)
        bool tried = false;    // sent at least once, in this run or an earlier one
        bool sending = false;  // a Notify call is waiting for its answer
        bool retry = false;    // the name got an owner while that call was out: a failure is sent again
        Written written = {};
    };

    std::optional<QDateTime> nextDaily(const NotificationTrigger& trigger, const QDateTime& after) const;
    void load();
    // Marks the list changed: it is written when control returns to the event loop (or at flush()).
    void save();
    void deliverDue(bool atStart);
    void owe(const NotificationRequest& request, const QDateTime& due);
    // Sends what is owed and not on its way. A request that was tried and failed goes again only when
    // `retryFailed` (at start, when a server takes the name, after a delivery that got through): while
    // nobody serves notifications, each new request or instant would otherwise send every failed one again.
    void sendOwed(bool retryFailed);
    void send(Owed& owed);
    void rearm();
    void setOwner(const QString& owner);

    QDBusConnection bus_;
    QString file_;
    QSettings* settings_;
    WallClock* clock_;
    QTimeZone zone_;
    Prompt prompt_;
    bool asking_ = false;
    std::function<bool()> active_;
    std::vector<Entry> entries_;
    std::vector<Owed> owed_;
    quint64 serials_ = 0;
    QHash<uint, NotificationRequest> shown_;  // delivered notifications by the server's id
    QString owner_;
    QTimer* writeTimer_ = nullptr;  // single-shot, zero interval: flushes a held change
    bool held_ = false;             // a change not yet written to the file
    bool refusedWrite_ = false;     // the last write found something other than a regular file at its name
    int writes_ = 0;
};

}  // namespace tavlin
