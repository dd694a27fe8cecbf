/*
 * Keeps notification requests with their next fire instants, shows them through a notification
 * server over D-Bus and turns clicks and dismissals into responses. A request waits in entries_
 * until the wall clock reaches its instant, moves to owed_ until the server accepts the Notify
 * call, and is then kept in shown_ under the server's id until it is answered or closed or the
 * server changes. Changes to entries_ and owed_ are gathered into one write of a JSON file, which
 * is read again at construction. Clock signals, D-Bus replies and the write timer all arrive
 * through the event loop.
 */
#include "platform/desktop_notification_centre.h"

#include "platform/regular_file.h"
#include "platform/settings_file.h"
#include "platform/unused_files.h"

#include <QPointer>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>

namespace tavlin {
namespace {

const QString interfaceName = QStringLiteral("org.freedesktop.Notifications");
// The NotificationClosed reason for a notification the person dismissed; other reasons, such as
// expiry, give no response.
constexpr uint closedByUser = 2;

// Instants are stored in UTC with milliseconds, so reading one back needs no knowledge of the zone
// it was saved in.
QString isoText(const QDateTime& at) {
    return at.toUTC().toString(Qt::ISODateWithMs);
}
// Gives nullopt for a value that is not text or not a date, which makes fromJson refuse the whole
// entry.
std::optional<QDateTime> fromIso(const QJsonValue& value) {
    if (!value.isString()) return std::nullopt;
    QDateTime at = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    if (!at.isValid()) return std::nullopt;
    return at.toUTC();
}

// `next` is stored beside the trigger because a daily trigger alone does not tell which day's
// firing is outstanding. For an undelivered request the same field holds the instant it was due.
QJsonObject toJson(const NotificationRequest& request, const QDateTime& next) {
    QJsonObject trigger;
    if (request.trigger.kind == NotificationTrigger::Kind::once) {
        trigger = {
            {"kind", "once"}, {"fire_at", isoText(request.trigger.fireAt)}, {"time_zone", request.trigger.timeZone}};
    } else {
        trigger = {{"kind", "daily"}, {"hour", request.trigger.hour}, {"minute", request.trigger.minute}};
    }
    return {{"identifier", request.identifier},
            {"title", request.content.title},
            {"body", request.content.body},
            {"sound", request.content.sound},
            {"thread", request.content.threadIdentifier},
            {"user_info", request.content.userInfo},
            {"trigger", trigger},
            {"next", isoText(next)}};
}

// Reads what toJson wrote. An entry must have a non-empty identifier, a valid `next` and a known
// trigger kind; a missing title, body, sound, thread or user info reads as empty or false.
std::optional<std::pair<NotificationRequest, QDateTime>> fromJson(const QJsonValue& value) {
    const QJsonObject o = value.toObject();
    const QJsonObject t = o.value("trigger").toObject();
    const auto next = fromIso(o.value("next"));
    if (!o.value("identifier").isString() || o.value("identifier").toString().isEmpty() || !next) return std::nullopt;
    NotificationRequest request;
    request.identifier = o.value("identifier").toString();
    request.content = {o.value("title").toString(), o.value("body").toString(), o.value("sound").toBool(),
                       o.value("thread").toString(), o.value("user_info").toObject()};
    const QString kind = t.value("kind").toString();
    if (kind == "once") {
        const auto at = fromIso(t.value("fire_at"));
        if (!at) return std::nullopt;
        request.trigger = NotificationTrigger::once(*at, t.value("time_zone").toString());
    } else if (kind == "daily") {
        // A missing or non-numeric value becomes -1, which the range check refuses, so a lost hour
        // does not turn into midnight.
        const int hour = t.value("hour").toInt(-1), minute = t.value("minute").toInt(-1);
        if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return std::nullopt;
        request.trigger = NotificationTrigger::daily(hour, minute);
    } else {
        return std::nullopt;
    }
    return std::pair{request, *next};
}

// One entry of the list as the list's document holds it.
QByteArray entryText(const NotificationRequest& request, const QDateTime& at) {
    return QJsonDocument(toJson(request, at)).toJson(QJsonDocument::Compact);
}

// The list's document around its entries' texts: what Qt writes for the whole, its keys in order.
QByteArray listText(const std::vector<QByteArray>& requests, const std::vector<QByteArray>& undelivered) {
    // The fixed keys, brackets and version take 44 bytes, so 64 covers them; each text counts one
    // more byte for its comma. The appends below therefore fit in one allocation.
    qsizetype size = 64;
    for (const auto* texts : {&requests, &undelivered})
        for (const QByteArray& text : *texts) size += text.size() + 1;
    QByteArray out;
    out.reserve(size);
    const auto append = [&out](const std::vector<QByteArray>& texts) {
        out += '[';
        for (size_t n = 0; n < texts.size(); ++n) {
            if (n > 0) out += ',';
            out += texts[n];
        }
        out += ']';
    };
    out += "{\"requests\":";
    append(requests);
    out += ",\"undelivered\":";
    append(undelivered);
    out += ",\"version\":1}";
    return out;
}

}  // namespace

// Turns every entry into text anew, whereas the centre's flush() builds the same document from
// texts it has kept.
QByteArray PendingNotificationList::write() const {
    std::vector<QByteArray> waiting;
    for (const auto& entry : requests) waiting.push_back(entryText(entry.request, entry.at));
    std::vector<QByteArray> owed;
    for (const auto& entry : undelivered) owed.push_back(entryText(entry.request, entry.at));
    return listText(waiting, owed);
}

// The whole document is refused only when it is not JSON, not an object or has no `requests`
// array. A single bad entry is skipped and counted in `damaged`, so the others survive, and a
// missing `undelivered` reads as an empty list.
std::optional<PendingNotificationList> PendingNotificationList::read(const QByteArray& bytes, QString* error) {
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject() ||
        !document.object().value("requests").isArray()) {
        // Valid JSON of the wrong shape has no parser error to quote, hence the text of its own.
        if (error) *error = parseError.error ? parseError.errorString() : QStringLiteral("not a list");
        return std::nullopt;
    }
    PendingNotificationList list;
    for (const auto& value : document.object().value("requests").toArray()) {
        if (const auto entry = fromJson(value))
            list.requests.push_back(Entry{entry->first, entry->second});
        else
            ++list.damaged;
    }
    for (const auto& value : document.object().value("undelivered").toArray()) {
        if (const auto entry = fromJson(value))
            list.undelivered.push_back(Entry{entry->first, entry->second});
        else
            ++list.damaged;
    }
    return list;
}

// The order matters. The watcher is set up before the current owner is asked for, so a change in
// between is not missed, and the write timer exists before deliverDue(), which can call save() and
// start it. load() comes before deliverDue(), which works on the entries it read.
DesktopNotificationCentre::DesktopNotificationCentre(QDBusConnection bus, QString file, QSettings* settings,
                                                     WallClock* clock, QTimeZone zone, QObject* parent)
    : NotificationCentre(parent),
      bus_(std::move(bus)),
      file_(std::move(file)),
      settings_(settings),
      clock_(clock),
      zone_(std::move(zone)) {
    // Signals are taken from any sender here and checked against the current owner in the slots.
    bus_.connect(QString(), path, interfaceName, QStringLiteral("ActionInvoked"), this,
                 SLOT(onActionInvoked(uint, QString)));
    bus_.connect(QString(), path, interfaceName, QStringLiteral("NotificationClosed"), this,
                 SLOT(onNotificationClosed(uint, uint)));
    // When the server leaves the bus, the new owner is empty and setOwner() forgets the ids it
    // gave.
    auto* watcher = new QDBusServiceWatcher(service, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) { setOwner(newOwner); });
    // The watcher reports changes only, so a server that is already running has to be asked for.
    // The call is asynchronous and does not hold up construction.
    const QDBusMessage ask =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(QDBusMessage(ask) << service), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        const QDBusPendingReply<QString> reply = *call;
        // An error means that the name has no owner. An owner learnt meanwhile from the watcher or
        // from a Notify reply is kept.
        if (!reply.isError() && owner_.isEmpty()) setOwner(reply.value());
        call->deleteLater();
    });

    connect(clock_, &WallClock::fired, this, [this] { deliverDue(false); });
    connect(clock_, &WallClock::clockChanged, this, [this] {
        // Daily triggers follow the wall clock: their next instant is found anew.
        const QDateTime now = clock_->now();
        // An entry already due is left alone, so that deliverDue() below still delivers it. With a
        // daily 09:00 request, setting the clock from 08:00 to 10:00 leaves today's 09:00 in place
        // and it fires; setting it from 10:00 back to 08:00 moves tomorrow's 09:00 to today's.
        for (auto& entry : entries_)
            if (entry.request.trigger.repeats() && entry.next > now)
                entry.next = nextDaily(entry.request.trigger, now).value_or(entry.next);
        deliverDue(false);
    });
    writeTimer_ = new QTimer(this);
    writeTimer_->setSingleShot(true);
    writeTimer_->setInterval(0);
    connect(writeTimer_, &QTimer::timeout, this, &DesktopNotificationCentre::flush);
    load();
    deliverDue(true);
}

// A change still waiting for the write timer would be lost with it, so it is written now.
DesktopNotificationCentre::~DesktopNotificationCentre() {
    flush();
}

// Anything but the two known words, a missing value included, counts as not yet decided.
NotificationCentre::Authorization DesktopNotificationCentre::authorizationStatus() const {
    const QString decision = settings_->value(decisionKey).toString();
    if (decision == QLatin1String("allowed")) return Authorization::authorized;
    if (decision == QLatin1String("denied")) return Authorization::denied;
    return Authorization::notDetermined;
}

// Does not wait for the person. The result is true only when permission was given before or the
// prompt answers within the call; a later answer reaches decide(), which emits
// authorizationChanged. While a question is open, a further call returns false and opens no second
// prompt.
QCoro::Task<bool> DesktopNotificationCentre::requestAuthorization() {
    const Authorization status = authorizationStatus();
    if (status != Authorization::notDetermined) co_return status == Authorization::authorized;
    if (!prompt_) throw NotificationError::failed(QStringLiteral("The application cannot ask for permission now."));
    if (asking_) co_return false;
    asking_ = true;
    // The answer may come after the centre is destroyed; the pointer is null by then and the
    // callback does nothing.
    const QPointer<DesktopNotificationCentre> self = this;
    try {
        prompt_([self](std::optional<bool> allowed) {
            if (!self || !self->asking_) return;
            self->asking_ = false;
            // No value means the question was closed without an answer: nothing is stored, so it
            // can be asked again.
            if (allowed) self->decide(*allowed);
        });
    } catch (...) {
        // Left set, the flag would make later requests return false without ever asking.
        asking_ = false;
        throw;
    }
    co_return authorizationStatus() == Authorization::authorized;  // an answer given at once counts
}

// The decision is stored before the signal goes out, so a listener that reads
// authorizationStatus() finds the new one.
void DesktopNotificationCentre::decide(bool allowed) {
    settings_->setValue(decisionKey, allowed ? QStringLiteral("allowed") : QStringLiteral("denied"));
    Settings::save(*settings_);
    Q_EMIT authorizationChanged();
}

// Finds the first instant strictly after `after` at the trigger's wall time in zone_, given in
// UTC. For a 09:00 trigger and an `after` of exactly 09:00 today, today's instant is not later, so
// the result is 09:00 tomorrow.
std::optional<QDateTime> DesktopNotificationCentre::nextDaily(const NotificationTrigger& trigger,
                                                              const QDateTime& after) const {
    const QDate today = after.toTimeZone(zone_).date();
    // Today's time may have passed and tomorrow's may not be valid in the zone, so a third day is
    // tried before giving up.
    for (int day = 0; day < 3; ++day) {
        const QDateTime at(today.addDays(day), QTime(trigger.hour, trigger.minute), zone_);
        if (at.isValid() && at > after) return at.toUTC();
    }
    return std::nullopt;
}

// Only an explicit denial is refused: requests made before the person has decided are accepted.
// Every check comes before entries_ is touched, so a throw leaves the list as it was.
void DesktopNotificationCentre::add(const NotificationRequest& request) {
    if (authorizationStatus() == Authorization::denied) throw NotificationError::notAllowed();
    if (request.identifier.isEmpty()) throw NotificationError::failed(QStringLiteral("A request needs an identifier."));
    QDateTime next;
    if (request.trigger.kind == NotificationTrigger::Kind::once) {
        if (!request.trigger.fireAt.isValid()) throw NotificationError::failed(QStringLiteral("Invalid fire date."));
        next = request.trigger.fireAt.toUTC();
    } else {
        if (request.trigger.hour < 0 || request.trigger.hour > 23 || request.trigger.minute < 0 ||
            request.trigger.minute > 59)
            throw NotificationError::failed(QStringLiteral("Invalid daily time."));
        next = nextDaily(request.trigger, clock_->now()).value_or(QDateTime());
        if (!next.isValid()) throw NotificationError::failed(QStringLiteral("Invalid daily time."));
    }
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const Entry& e) { return e.request.identifier == request.identifier; });
    // Identifiers stay unique in entries_: a known one has its request replaced in place. The
    // fresh Entry also drops the kept text, which flush() would otherwise reuse when the instant
    // is unchanged.
    if (found != entries_.end())
        *found = Entry{request, next};
    else
        entries_.push_back(Entry{request, next});
    save();
    // A once request whose instant has passed is delivered at once, as the desktop would.
    deliverDue(false);
}

// Lists the requests in stored order, not by instant; those already due and waiting in owed_ are
// not among them.
std::vector<PendingNotification> DesktopNotificationCentre::pendingRequests() const {
    std::vector<PendingNotification> out;
    out.reserve(entries_.size());
    for (const auto& entry : entries_) out.push_back({entry.request, entry.next});
    return out;
}

// Affects waiting requests only: what is owed or already shown stays. When nothing matches,
// neither a write nor a new alarm follows.
void DesktopNotificationCentre::removePending(const QStringList& identifiers) {
    const auto before = entries_.size();
    std::erase_if(entries_, [&](const Entry& e) { return identifiers.contains(e.request.identifier); });
    if (entries_.size() == before) return;
    save();
    // The removed request may have been the earliest, for which the clock was armed.
    rearm();
}

QStringList DesktopNotificationCentre::undelivered() const {
    QStringList out;
    for (const auto& owed : owed_) out << owed.request.identifier;
    return out;
}

void DesktopNotificationCentre::load() {
    // Only a regular file is read: a FIFO there would hold the start until some writer came; and only one of the
    // list's size limit.
    RegularFile::Found found;
    // The list is ours and written again by replacing it, so a link at its name is neither followed nor replaced.
    const std::optional<QByteArray> bytes =
        RegularFile::read(file_, RegularFile::Links::refuse, &found, pendingListSizeLimit);
    if (!bytes) {
        if (!found.reason.isEmpty()) {
            qCritical().noquote() << "notifications: cannot read the pending list:" << found.reason;
            UnusedFiles::report(file_, found, QStringLiteral("the planning makes the list again"));
        }
        return;
    }
    QString error;
    const auto list = PendingNotificationList::read(*bytes, &error);
    if (!list) {
        qCritical().noquote() << "notifications: the pending list" << file_ << "is damaged and is ignored:" << error;
        return;
    }
    if (list->damaged > 0)
        qCritical().noquote() << "notifications:" << list->damaged
                              << "damaged requests of the pending list are ignored";
    const QDateTime now = clock_->now();
    for (const auto& entry : list->requests) {
        // An instant already past is kept as saved, because deliverDue(true) measures from it how
        // late the request is.
        QDateTime next = entry.at;
        // A daily request still to come fires at its wall time in today's zone, not in the zone it was saved in.
        if (entry.request.trigger.repeats() && next > now) next = nextDaily(entry.request.trigger, now).value_or(next);
        entries_.push_back(Entry{entry.request, next});
    }
    // Serials are not saved. They only tie a reply to its entry within one run, so each start
    // numbers afresh.
    for (const auto& entry : list->undelivered) owed_.push_back(Owed{entry.request, entry.at, ++serials_, true});
}

// Marks the lists as changed and leaves the writing to flush() on a later pass of the event loop,
// so a run of additions and removals ends in one write.
void DesktopNotificationCentre::save() {
    held_ = true;
    writeTimer_->start();
}

// Does nothing unless save() was called since the last flush, so the destructor does not rewrite
// an unchanged list. The mark is cleared before the attempt; after a failure, the next change
// brings the next attempt.
void DesktopNotificationCentre::flush() {
    if (!held_) return;
    held_ = false;
    writeTimer_->stop();
    ++writes_;
    // Only the entries new or changed since the last write are turned into text again: a planning run changes a
    // few of the hundreds a person can have waiting, and the write holds the event loop.
    const auto textOf = [](Written& written, const NotificationRequest& request, const QDateTime& at) {
        // The instant alone tells whether the kept text still holds, because a request is never
        // altered inside its entry: add() puts a whole new Entry in its place.
        if (written.text.isEmpty() || written.at != at) written = Written{entryText(request, at), at};
        return written.text;
    };
    std::vector<QByteArray> requests;
    requests.reserve(entries_.size());
    for (auto& entry : entries_) requests.push_back(textOf(entry.written, entry.request, entry.next));
    std::vector<QByteArray> undelivered;
    undelivered.reserve(owed_.size());
    for (auto& owed : owed_) undelivered.push_back(textOf(owed.written, owed.request, owed.due));
    // QSaveFile does not create missing folders.
    QDir().mkpath(QFileInfo(file_).absolutePath());
    // A save replaces the file a link names, not the link: what is not a regular file of ours stays as it is,
    // and the list lives in memory until it is gone (said once).
    if (const RegularFile::Found there = RegularFile::inspect(file_, RegularFile::Links::refuse);
        there.kind == RegularFile::Found::refused) {
        if (!refusedWrite_) {
            qCritical().noquote() << "notifications: the pending list is not written:" << there.reason;
            UnusedFiles::report(file_, QStringLiteral("the pending notifications are kept in memory only"));
        }
        refusedWrite_ = true;
        return;
    }
    // The obstacle is gone, so a new one would be reported again.
    refusedWrite_ = false;
    // The text goes to a temporary file that takes the real name only at commit(), so an
    // interrupted write leaves the previous list whole.
    QSaveFile file(file_);
    if (!file.open(QIODevice::WriteOnly)) {
        qCritical().noquote() << "notifications: cannot write" << file_ << file.errorString();
        return;
    }
    // The list holds titles and texts of the person's entries: readable by this user only, also when an
    // earlier build left it readable by others.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        qCritical().noquote() << "notifications: cannot make" << file_ << "private:" << file.errorString();
    // The result is not checked here because a failed write makes commit() fail too, which is
    // logged below.
    file.write(listText(requests, undelivered));
    if (!file.commit()) qCritical().noquote() << "notifications: cannot write" << file_ << file.errorString();
}

// Moves every due request from entries_ to owed_, plans the next firing of daily ones, then saves,
// rearms and sends. Only at the start are requests dropped for lateness; in a running program a
// due request is handed on however late it is.
void DesktopNotificationCentre::deliverDue(bool atStart) {
    const QDateTime now = clock_->now();
    std::vector<std::pair<NotificationRequest, QDateTime>> due;
    bool changed = false;
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->next > now) {
            ++it;
            continue;
        }
        changed = true;
        // Started at 09:00 today, a request due at 08:00 yesterday is 25 hours late and is
        // dropped, while one due at 10:00 yesterday is 23 hours late and still goes out.
        const qint64 late = it->next.secsTo(now);
        if (atStart && late > lateLimitSeconds) {
            qWarning().noquote() << "notifications: dropped" << it->request.identifier << "due" << isoText(it->next)
                                 << "- more than 24 hours late";
        } else {
            due.emplace_back(it->request, it->next);
        }
        if (it->request.trigger.repeats()) {
            // Counted from now rather than from the missed instant, so a daily request that missed
            // three days fires once and not three times.
            if (const auto next = nextDaily(it->request.trigger, now)) {
                it->next = *next;
                ++it;
                continue;
            }
        }
        // One-time requests leave the list here, as does a daily one for which no next instant was
        // found.
        it = entries_.erase(it);
    }
    // Being in owed_ before the lists are written, a request whose delivery is cut short by the
    // end of the run is found under `undelivered` at the next start.
    for (const auto& [request, at] : due) owe(request, at);
    if (changed) save();
    rearm();
    // `due` holds copies, so a slot that adds or removes requests cannot upset this loop. The
    // signal comes in addition to the desktop notification, which is sent either way.
    for (const auto& [request, at] : due)
        if (active_ && active_()) Q_EMIT presentedInForeground(request);
    // At the start the calls go out once the event loop runs: the window is made and shown first, not after the
    // dozens of calls the reminders of a night away can take.
    if (atStart)
        QTimer::singleShot(0, this, [this] { sendOwed(true); });
    else
        sendOwed(false);
}

// The serial identifies the entry when its reply comes. The identifier would not do, as a daily
// request can be owed for two days at once.
void DesktopNotificationCentre::owe(const NotificationRequest& request, const QDateTime& due) {
    owed_.push_back(Owed{request, due, ++serials_});
}

// Gives up what was tried and is over the limit, then sends the rest: with `retryFailed` false
// only requests never tried, with true also those that failed. A request whose call is still out
// is neither dropped nor sent twice.
void DesktopNotificationCentre::sendOwed(bool retryFailed) {
    const QDateTime now = clock_->now();
    const auto before = owed_.size();
    std::erase_if(owed_, [&](const Owed& owed) {
        // Only what was tried already is given up: a request that just fired goes out however late it is.
        if (owed.sending || !owed.tried || owed.due.secsTo(now) <= lateLimitSeconds) return false;
        qWarning().noquote() << "notifications: dropped" << owed.request.identifier << "due" << isoText(owed.due)
                             << "- not delivered within 24 hours";
        return true;
    });
    if (owed_.size() != before) save();
    // send() only starts a call and its reply is handled later from the event loop, so owed_ does
    // not change under this loop.
    for (auto& owed : owed_)
        if (!owed.sending && (retryFailed || !owed.tried)) send(owed);
}

void DesktopNotificationCentre::send(Owed& owed) {
    const NotificationRequest& request = owed.request;
    QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("velmora")}};
    if (request.content.sound) hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interfaceName, QStringLiteral("Notify"));
    // The 0 replaces no earlier notification and the -1 leaves the time on screen to the server.
    // The action list is a pair of key and label, here the default action labelled with the title.
    call << QStringLiteral("Velmora") << uint(0) << QStringLiteral("velmora") << request.content.title
         << request.content.body << QStringList{NotificationResponse::defaultAction, request.content.title} << hints
         << int(-1);
    // `sending` keeps sendOwed() from starting a second call meanwhile, and `tried` makes the
    // request subject to the 24-hour limit from now on.
    owed.sending = true;
    owed.tried = true;
    owed.retry = false;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    // The serial is captured instead of a reference to the entry, because owed_ may have grown or
    // lost entries by the time the reply arrives.
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, serial = owed.serial](QDBusPendingCallWatcher* finished) {
                const QDBusPendingReply<uint> reply = *finished;
                finished->deleteLater();
                const auto found =
                    std::find_if(owed_.begin(), owed_.end(), [&](const Owed& owed) { return owed.serial == serial; });
                if (found == owed_.end()) return;
                // Copied because the entry is erased below while its request is still needed for
                // shown_ and the signal.
                const NotificationRequest request = found->request;
                if (reply.isError()) {
                    qWarning().noquote() << "notifications: delivering" << request.identifier
                                         << "failed:" << reply.error().message();
                    // The entry stays in owed_: a new owner, a later success or the next start
                    // sends it again.
                    found->sending = false;
                    // The name got an owner while this call was out: that owner has not been tried yet.
                    if (found->retry) send(*found);
                    Q_EMIT notifyFinished(request.identifier, false);
                    return;
                }
                // Removed only now that the server has accepted it, and before sendOwed() runs,
                // which could otherwise send it again.
                owed_.erase(found);
                save();
                const bool known = !owner_.isEmpty();
                // The reply can name a server the watcher has not reported yet. This must come
                // before the insertion below, since setOwner() clears shown_ and would lose the
                // new id.
                if (!known) setOwner(reply.reply().service());  // which sends what failed before
                shown_.insert(reply.value(), request);
                Q_EMIT notifyFinished(request.identifier, true);
                // The server answers again: what failed meanwhile goes to it now.
                if (known) sendOwed(true);
            });
}

// One alarm for the earliest instant is enough, as deliverDue() takes everything due and arms the
// next. With no entries the clock is given an empty value.
void DesktopNotificationCentre::rearm() {
    std::optional<QDateTime> earliest;
    for (const auto& entry : entries_)
        if (!earliest || entry.next < *earliest) earliest = entry.next;
    clock_->armAt(earliest);
}

// Covers a server that appears, is replaced or leaves, the last as an empty name. News of the same
// owner is ignored, since clearing shown_ would lose the answers to notifications still on screen.
void DesktopNotificationCentre::setOwner(const QString& owner) {
    if (owner_ == owner) return;
    shown_.clear();  // ids of another server mean nothing
    owner_ = owner;
    if (owner_.isEmpty()) return;
    // A server appeared: what it could not be given before goes to it now.
    for (auto& owed : owed_)
        if (owed.sending) owed.retry = true;
    // Calls still out are not repeated here, as they may yet succeed; the mark set above makes
    // their error handler send them again.
    sendOwed(true);
}

// Signals are received from any sender on the bus, and ids have meaning only for the server that
// gave them, so only the current owner's count.
void DesktopNotificationCentre::onActionInvoked(uint id, const QString& action) {
    if (!calledFromDBus() || owner_.isEmpty() || message().service() != owner_) {
        qWarning().noquote() << "notifications: ignored ActionInvoked from"
                             << (calledFromDBus() ? message().service() : "");
        return;
    }
    const auto found = shown_.find(id);
    // The server announces actions on other programs' notifications too; their ids are not in
    // shown_.
    if (found == shown_.end()) return;
    const NotificationRequest request = *found;
    shown_.erase(found);  // the close that follows a click is not a second answer
    Q_EMIT responded(NotificationResponse{request.identifier, action, request.content});
}

// Forgets the notification whatever the reason, but only a dismissal by the person becomes a
// response. An expired one is dropped silently.
void DesktopNotificationCentre::onNotificationClosed(uint id, uint reason) {
    if (!calledFromDBus() || owner_.isEmpty() || message().service() != owner_) {
        qWarning().noquote() << "notifications: ignored NotificationClosed from"
                             << (calledFromDBus() ? message().service() : "");
        return;
    }
    const auto found = shown_.find(id);
    if (found == shown_.end()) return;
    const NotificationRequest request = *found;
    shown_.erase(found);
    if (reason == closedByUser)
        Q_EMIT responded(
            NotificationResponse{request.identifier, NotificationResponse::dismissAction, request.content});
}

}  // namespace tavlin
