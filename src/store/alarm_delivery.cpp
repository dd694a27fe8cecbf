// Alarm-delivery acknowledgements and device markers: this device's reports as synced rows.
#include "store/alarm_delivery.h"

#include "records/iso8601.h"
#include "records/setting.h"
#include "replication/row_coding.h"
#include "replication/sync_state.h"
#include "store/tavlin_store.h"
#include "store/write_forms.h"

namespace tavlin {

namespace AlarmDelivery {

QString iso(Instant instant) {
    // An instant that cannot be formatted becomes an empty text.
    return ISO8601::format(instant, true).value_or(QString());
}

std::optional<Instant> date(const QString& text) {
    return ISO8601::parse(text, ISO8601::Fraction::allowed);
}

std::optional<DeviceMarker> DeviceMarker::fromSetting(const QString& key, const JSONValue& value) {
    if (!key.startsWith(deviceSettingPrefix)) return std::nullopt;
    const JSONValue::Object* object = value.asObject();
    if (!object) return std::nullopt;
    // Gives null both for a missing member and for one that is not a text, so one test covers
    // both. The pointers lead into `value` and hold only as long as it does.
    auto text = [&](const char* name) -> const QString* {
        const auto found = object->find(QString::fromLatin1(name));
        return found == object->end() ? nullptr : found->second.asString();
    };
    const QString *platform = text("platform"), *created = text("created"), *lastSeen = text("last_seen");
    if (!platform || !created || !lastSeen) return std::nullopt;
    const std::optional<Instant> createdAt = date(*created), lastSeenAt = date(*lastSeen);
    if (!createdAt || !lastSeenAt) return std::nullopt;
    const QString* name = text("name");
    // The node is what follows the prefix: "alarm_device.n1" gives "n1".
    return DeviceMarker{key.mid(deviceSettingPrefix.size()), *platform, name ? *name : QString(), *createdAt,
                        *lastSeenAt};
}

JSONValue DeviceMarker::value() const {
    return JSONValue::Object{{QStringLiteral("platform"), platform},
                             {QStringLiteral("name"), name},
                             {QStringLiteral("created"), iso(created)},
                             {QStringLiteral("last_seen"), iso(lastSeen)}};
}

bool sameInstant(const std::optional<Instant>& a, const std::optional<Instant>& b) {
    if (!a || !b) return !a && !b;
    // Instants count in seconds: 10.25 and 10.9 are the same, 10.0 and 11.0 are not. The tolerance
    // keeps a tiny shift of the fire time from causing another synced write.
    return std::abs(*a - *b) < 1.0;
}

bool differs(const AlertAck& stored, const AlertAck& incoming) {
    // A deleted row differs even when its contents match, which is how an acknowledgement that
    // returns gets revived.
    return stored.deleted || stored.status != incoming.status || stored.reason != incoming.reason ||
           stored.itemId != incoming.itemId || !sameInstant(stored.fireAt, incoming.fireAt);
}

// A marker seen after this one was created belongs to a device still in use beside it and is kept.
// With `created` at 1000, another last seen at 1000 is superseded, one last seen at 1001 is not.
std::vector<DeviceMarker> superseded(const DeviceMarker& marker, const std::vector<DeviceMarker>& among) {
    std::vector<DeviceMarker> result;
    for (const DeviceMarker& other : among)
        if (other.node != marker.node && other.platform == marker.platform && other.name == marker.name &&
            !(other.lastSeen > marker.created))
            result.push_back(other);
    return result;
}

}  // namespace AlarmDelivery

namespace {

// Throws when this database has no node identity yet, since neither markers nor acknowledgements
// could be attributed to a device.
QString requireNode(Database& database) {
    const QString key = QString::fromLatin1(SyncMeta::nodeKey);
    const std::optional<QString> node = SyncMeta::get(database, key);
    if (!node) throw StoreError::notFound(QStringLiteral("sync_meta"), key);
    return *node;
}

std::vector<AlertAck> liveAcks(Database& database, const std::optional<QString>& device) {
    if (device)
        return RecordRows<AlertAck>::select(
            database, QStringLiteral("SELECT * FROM alert_ack WHERE device = ? AND deleted = 0 ORDER BY id"),
            {*device});
    return RecordRows<AlertAck>::select(database,
                                        QStringLiteral("SELECT * FROM alert_ack WHERE deleted = 0 ORDER BY id"));
}

}  // namespace

// Takes `acks` as the complete set for this device: live rows of this node that are absent from it
// are tombstoned, so an empty list withdraws them all. Unchanged rows are not written, which keeps
// them out of the sync traffic.
void TavlinStore::writeAlertAcks(const std::vector<AlertAck>& acks, const QString& deviceName, Instant now) const {
    write([&](Database& db) {
        const QString node = requireNode(db);
        refreshMarker(db, node, deviceName, now);
        QSet<QString> kept;
        for (const AlertAck& ack : acks) {
            // A device reports only for itself; rows of other nodes are neither written nor
            // tombstoned here.
            if (ack.device != node) continue;
            const QString id = ack.id.string();
            // Noted before the comparison, so that an unchanged row also counts as kept in the
            // closing loop.
            kept.insert(id);
            const std::optional<AlertAck> stored = RecordRows<AlertAck>::fetch(db, id);
            if (!stored) {
                WriteForms::create(db, clock_, ack);
            } else if (AlarmDelivery::differs(*stored, ack)) {
                WriteForms::revive<AlertAck>(db, clock_, id, [&](AlertAck& row) {
                    row = ack;
                    // The assignment above copies the incoming flag as well, so it is cleared
                    // afterwards to leave the row live.
                    row.deleted = false;
                });
            }
        }
        for (const AlertAck& ack : liveAcks(db, node))
            if (!kept.contains(ack.id.string())) ChangeLedger::tombstoneRecord<AlertAck>(db, clock_, ack.id);
    });
}

void TavlinStore::refreshMarker(Database& database, const QString& node, const QString& deviceName, Instant now) const {
    const QString key = AlarmDelivery::deviceSettingKey(node);
    const std::optional<Setting> stored = RecordRows<Setting>::fetch(database, key);
    std::optional<AlarmDelivery::DeviceMarker> existing;
    // A deleted or unreadable marker counts as none: the device then starts a new one with
    // `created` at `now`, while a readable one keeps its creation time.
    if (stored && !stored->deleted) existing = AlarmDelivery::DeviceMarker::fromSetting(key, stored->value);
    AlarmDelivery::DeviceMarker marker =
        existing.value_or(AlarmDelivery::DeviceMarker{node, QStringLiteral("ios"), deviceName, now, now});

    // Limits how often an unchanged marker is written: last seen at 5000, it is left alone at 8600
    // and rewritten from just after that. A changed name is written at once.
    if (!existing || existing->name != deviceName || existing->lastSeen < now - AlarmDelivery::markerRefresh) {
        marker.name = deviceName;
        marker.lastSeen = now;
        // Decided by `stored`, not `existing`: a deleted or unreadable row still occupies the key,
        // so it is revived rather than created.
        if (!stored) {
            Setting setting;
            setting.key = key;
            setting.value = marker.value();
            WriteForms::create(database, clock_, setting);
        } else {
            WriteForms::revive<Setting>(database, clock_, key, [&](Setting& row) { row.value = marker.value(); });
        }
    }

    // In LIKE the prefix's underscore matches any single character, so the query may return other
    // keys too; `fromSetting` drops those by its exact prefix test.
    const std::vector<Setting> markers = RecordRows<Setting>::select(
        database, QStringLiteral("SELECT * FROM setting WHERE deleted = 0 AND key LIKE ? ORDER BY key"),
        {AlarmDelivery::deviceSettingPrefix + u'%'});
    std::vector<AlarmDelivery::DeviceMarker> parsed;
    for (const Setting& setting : markers)
        if (auto other = AlarmDelivery::DeviceMarker::fromSetting(setting.key, setting.value)) parsed.push_back(*other);
    // Runs even when the own marker was not rewritten, so a leftover that arrives later through
    // sync goes at the next call.
    for (const AlarmDelivery::DeviceMarker& old : AlarmDelivery::superseded(marker, parsed))
        ChangeLedger::tombstoneRecord<Setting>(database, clock_, AlarmDelivery::deviceSettingKey(old.node));
}

// Withdraws this device's marker and acknowledgements in one write. They are tombstoned rather
// than erased so that the removal reaches the other devices; a later `writeAlertAcks` revives the
// marker with a new creation time.
void TavlinStore::retireAlarmDevice() const {
    write([&](Database& db) {
        const QString node = requireNode(db);
        const QString key = AlarmDelivery::deviceSettingKey(node);
        const std::optional<Setting> marker = RecordRows<Setting>::fetch(db, key);
        if (marker && !marker->deleted) ChangeLedger::tombstoneRecord<Setting>(db, clock_, key);
        for (const AlertAck& ack : liveAcks(db, node)) ChangeLedger::tombstoneRecord<AlertAck>(db, clock_, ack.id);
    });
}

std::vector<AlertAck> TavlinStore::alertAcks() const {
    return read([](Database& db) { return liveAcks(db, std::nullopt); });
}

// Uses the same query as `alertAcks`, so observers get the live rows of all devices in the same id
// order.
Observation TavlinStore::observeAlertAcks(Executor executor, std::function<void(const std::vector<AlertAck>&)> onValue,
                                          ErrorHandler onError) const {
    return observe<std::vector<AlertAck>>([](Database& db) { return liveAcks(db, std::nullopt); }, std::move(executor),
                                          std::move(onValue), std::move(onError));
}

}  // namespace tavlin
