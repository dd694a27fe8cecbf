/*
 * Checks how the store keeps one device's alert acknowledgements and the marker setting that
 * describes that device. A test hands a report, a device name and a time to the store, then reads
 * back the rows and the outbox, whose entries show which changes were recorded. Because unchanged
 * data must add no entry, many checks count or slice the outbox around a call. Times are passed in
 * explicitly, so the hour limit and the fire time tolerance are tested without waiting.
 */
#include <gtest/gtest.h>

#include "db/value_queue.h"
#include "records/setting.h"
#include "sync_store_fixture.h"

namespace tavlin {
namespace {

using testsupport::SyncStoreTest;
using testsupport::ValueQueue;

class AlarmDeliveryTest : public SyncStoreTest {
protected:
    // Read when the fixture is built, so the helpers keep working after a test deletes the node
    // from the database.
    QString node = store.nodeId();
    QString markerKey() const { return AlarmDelivery::deviceSettingKey(node); }
    // Seconds from midnight UTC on 2 March 2025; negative values lie before it and fractions are
    // allowed.
    static Instant at(double seconds) { return testsupport::utcInstant(2025, 3, 2) + seconds; }

    // Builds an acknowledgement for reminder id 100 + reminder, so ack(2, ...) concerns id(102).
    // An empty device stands for this node. The tests also call it with no fire time just to
    // obtain the row's id, which relies on the id not depending on fire time or status.
    AlertAck ack(int reminder, std::optional<Instant> fireAt, AlertAckStatus status = AlertAckStatus::armed,
                 const QString& device = {}) const {
        return AlertAck(device.isEmpty() ? node : device, id(1), id(100 + reminder), std::nullopt, fireAt, status,
                        QString(), at(0), Instant{}, false);
    }
    // A missing row and a deleted one both give nullopt; tests that must tell them apart read the
    // row itself.
    std::optional<AlarmDelivery::DeviceMarker> marker(const QString& key) const {
        const auto setting = row<Setting>(key);
        if (!setting || setting->deleted) return std::nullopt;
        return AlarmDelivery::DeviceMarker::fromSetting(key, setting->value);
    }
    int changes() const { return int(outbox().size()); }
};

TEST_F(AlarmDeliveryTest, TheMarkerIsWrittenOnceAnHourOrWhenTheNameChanges) {
    // An empty report is enough to create the marker.
    store.writeAlertAcks({}, QStringLiteral("Phone"), at(0));
    const auto created = marker(markerKey());
    ASSERT_TRUE(created);
    EXPECT_EQ(*created,
              (AlarmDelivery::DeviceMarker{node, QStringLiteral("ios"), QStringLiteral("Phone"), at(0), at(0)}));
    EXPECT_EQ(outboxSummary(), (QStringList{QStringLiteral("create setting ") + markerKey()}));

    struct Step {
        double now;
        const char* name;
        bool written;
    };
    // The steps share one store, so each starts from the marker the previous one left. At 3600 the
    // age is exactly 3600 seconds and nothing is written; at 3601 it is. That sets last seen to
    // 3601, so at 3700 the age is a mere 99 seconds and the new name alone causes the write.
    const Step steps[] = {
        {1800, "Phone", false},     // within the hour
        {3600, "Phone", false},     // exactly an hour after last_seen
        {3601, "Phone", true},      // older than an hour
        {3700, "New phone", true},  // renamed: at once
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.now);
        const auto before = marker(markerKey());
        const int count = changes();
        store.writeAlertAcks({}, QString::fromUtf8(step.name), at(step.now));
        const auto after = marker(markerKey());
        EXPECT_EQ(changes(), count + (step.written ? 1 : 0));
        if (step.written)
            EXPECT_EQ(*after, (AlarmDelivery::DeviceMarker{node, QStringLiteral("ios"), QString::fromUtf8(step.name),
                                                           at(0), at(step.now)}));
        else
            EXPECT_EQ(after, before);
    }
    // The rewrites above moved last seen but must leave the creation time at its first value,
    // stored as text with milliseconds.
    EXPECT_EQ(row<Setting>(markerKey())->value.asObject()->at(QStringLiteral("created")),
              JSONValue("2025-03-02T00:00:00.000Z"));
}

TEST_F(AlarmDeliveryTest, ThisDevicesAcknowledgementsBecomeExactlyTheReportedOnes) {
    // Belongs to another node, so it must be dropped from the report although it is passed in with
    // this device's own.
    const AlertAck other = ack(9, at(50), AlertAckStatus::armed, QStringLiteral("another-node"));
    store.writeAlertAcks({ack(1, at(100)), ack(2, std::nullopt, AlertAckStatus::dayOff), other}, QStringLiteral("P"),
                         at(0));
    EXPECT_EQ(store.alertAcks().size(), 2u);
    EXPECT_FALSE(row<AlertAck>(other.id));
    // From here on, the outbox is read from this position, to see what later reports add.
    const int afterFirst = changes();

    struct Step {
        const char* name;
        std::vector<AlertAck> report;
        QStringList expectedChanges;
    };
    AlertAck laterReport = ack(1, at(100));
    laterReport.at = at(500);
    // Each report is compared with what the earlier steps stored. Reminder 1 starts at 100: a
    // report of 100.5 is close enough to record nothing, while 101 is a full second away and is
    // recorded. Leaving reminder 2 out deletes it, and its return is an update rather than a
    // create because the deleted row is still there.
    const Step steps[] = {
        {"same report, new report time", {laterReport, ack(2, std::nullopt, AlertAckStatus::dayOff)}, {}},
        {"fire instant moved by half a second", {ack(1, at(100.5)), ack(2, std::nullopt, AlertAckStatus::dayOff)}, {}},
        {"fire instant moved by a second",
         {ack(1, at(101)), ack(2, std::nullopt, AlertAckStatus::dayOff)},
         {QStringLiteral("update alert_ack ") + ack(1, {}).id.string()}},
        {"one left out", {ack(1, at(101))}, {QStringLiteral("delete alert_ack ") + ack(2, {}).id.string()}},
        {"the deleted one reported again, unchanged",
         {ack(1, at(101)), ack(2, std::nullopt, AlertAckStatus::dayOff)},
         {QStringLiteral("update alert_ack ") + ack(2, {}).id.string()}},
        {"status changed",
         {ack(1, at(101), AlertAckStatus::failed), ack(2, std::nullopt, AlertAckStatus::dayOff)},
         {QStringLiteral("update alert_ack ") + ack(1, {}).id.string()}},
    };
    int count = afterFirst;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        store.writeAlertAcks(step.report, QStringLiteral("P"), at(10));
        const QStringList all = outboxSummary();
        // Taking the tail from count on leaves the entries this step added, so an empty
        // expectation means that nothing was recorded.
        EXPECT_EQ(all.mid(count), step.expectedChanges);
        count = int(all.size());
    }
    EXPECT_EQ(store.alertAcks().size(), 2u);
    EXPECT_EQ(row<AlertAck>(ack(1, {}).id)->status, AlertAckStatus::failed);
}

TEST_F(AlarmDeliveryTest, MarkersLeftByAnEarlierInstallationAreRetired) {
    // Stores a marker as another node would have left it, created long before this device's own.
    auto put = [&](const QString& otherNode, const QString& platform, const QString& name, double lastSeen) {
        store.setSetting(AlarmDelivery::deviceSettingKey(otherNode),
                         AlarmDelivery::DeviceMarker{otherNode, platform, name, at(-1e5), at(lastSeen)}.value());
    };
    // A marker is retired when platform and name match this device's and it was last seen no later
    // than this device's marker was created, here at 0. So -10 and 0 go, while 5 stays; the next
    // two each differ in one respect and stay as well.
    put(QStringLiteral("old-1"), QStringLiteral("ios"), QStringLiteral("Phone"), -10);
    put(QStringLiteral("old-2"), QStringLiteral("ios"), QStringLiteral("Phone"), 0);  // last seen at our creation
    put(QStringLiteral("other-name"), QStringLiteral("ios"), QStringLiteral("Tablet"), -10);
    put(QStringLiteral("other-platform"), QStringLiteral("mac"), QStringLiteral("Phone"), -10);
    put(QStringLiteral("still-alive"), QStringLiteral("ios"), QStringLiteral("Phone"), 5);
    // Matches the LIKE pattern ("_" is a wildcard) but not the prefix.
    const QString loose = QStringLiteral("alarmXdevice.old-4");
    store.setSetting(loose, AlarmDelivery::DeviceMarker{QStringLiteral("old-4"), QStringLiteral("ios"),
                                                        QStringLiteral("Phone"), at(-1e5), at(-10)}
                                .value());

    store.writeAlertAcks({}, QStringLiteral("Phone"), at(0));
    EXPECT_FALSE(row<Setting>(loose)->deleted);
    for (const char* gone : {"old-1", "old-2"})
        EXPECT_TRUE(row<Setting>(AlarmDelivery::deviceSettingKey(QString::fromLatin1(gone)))->deleted) << gone;
    for (const char* kept : {"other-name", "other-platform", "still-alive"})
        EXPECT_FALSE(row<Setting>(AlarmDelivery::deviceSettingKey(QString::fromLatin1(kept)))->deleted) << kept;

    // Also when this device's own marker is not rewritten.
    put(QStringLiteral("old-3"), QStringLiteral("ios"), QStringLiteral("Phone"), -5);
    // A minute later with the same name, the device's own marker is not due, yet the clean-up must
    // still run.
    store.writeAlertAcks({}, QStringLiteral("Phone"), at(60));
    EXPECT_TRUE(row<Setting>(AlarmDelivery::deviceSettingKey(QStringLiteral("old-3")))->deleted);
    EXPECT_EQ(marker(markerKey())->lastSeen, at(0));
}

TEST_F(AlarmDeliveryTest, AnUnreadableOrRetiredMarkerIsReplacedByANewOne) {
    // A value that cannot be read as a marker has no creation time to carry over, so the next
    // write starts afresh at 7.
    store.setSetting(markerKey(), JSONValue(QStringLiteral("garbage")));
    store.writeAlertAcks({}, QStringLiteral("Phone"), at(7));
    EXPECT_EQ(*marker(markerKey()),
              (AlarmDelivery::DeviceMarker{node, QStringLiteral("ios"), QStringLiteral("Phone"), at(7), at(7)}));

    // Gives the retirement an acknowledgement to remove along with the marker.
    store.writeAlertAcks({ack(1, at(100))}, QStringLiteral("Phone"), at(8));
    store.retireAlarmDevice();
    EXPECT_TRUE(row<Setting>(markerKey())->deleted);
    EXPECT_TRUE(store.alertAcks().empty());
    const QStringList before = snapshot();
    store.retireAlarmDevice();  // nothing left to do
    EXPECT_EQ(snapshot(), before);

    store.writeAlertAcks({}, QStringLiteral("Phone"), at(9));
    // The creation time is 9, not the 7 of the retired marker: coming back counts as a new start.
    EXPECT_EQ(marker(markerKey())->created, at(9));
    // The retired row still exists as deleted, so writing the marker again is recorded as an
    // update.
    EXPECT_EQ(outboxSummary().back(), QStringLiteral("update setting ") + markerKey());
}

TEST_F(AlarmDeliveryTest, WithoutANodeNothingIsWritten) {
    execute(QStringLiteral("DELETE FROM sync_meta WHERE key = 'hlc_node'"));
    // Taken after the deletion, so the final comparison covers just the two failing calls and
    // shows that neither left a partial write.
    const QStringList before = snapshot();
    testsupport::expectNotFound([&] { store.writeAlertAcks({ack(1, at(1))}, QStringLiteral("P"), at(0)); },
                                QStringLiteral("sync_meta"), QStringLiteral("hlc_node"));
    testsupport::expectNotFound([&] { store.retireAlarmDevice(); }, QStringLiteral("sync_meta"),
                                QStringLiteral("hlc_node"));
    EXPECT_EQ(snapshot(), before);
}

TEST_F(AlarmDeliveryTest, TheAcknowledgementStreamYieldsOnlyWhenTheyChange) {
    ValueQueue<std::vector<AlertAck>> queue;
    auto observation = store.observeAlertAcks(immediateExecutor(), queue.onValue(), queue.onError());
    // The stream first delivers the present state; it is taken off the queue here so that the
    // following value belongs to the write.
    EXPECT_TRUE(queue.next()->empty());
    store.writeAlertAcks({ack(1, at(100))}, QStringLiteral("P"), at(0));
    const auto withAck = queue.next();
    ASSERT_TRUE(withAck);
    ASSERT_EQ(withAck->size(), 1u);

    // A shift of 0.2 seconds is within the tolerance, so the stored row stays as it is.
    store.writeAlertAcks({ack(1, at(100.2))}, QStringLiteral("P"), at(10));  // no change at all
    store.setDayOff(LocalDate{2025, 3, 4}, true);                            // not an acknowledgement
    store.writeAlertAcks({ack(1, at(100)), ack(2, at(200))}, QStringLiteral("P"), at(20));
    // Proves the silence of the two calls before: had either produced a value, it would come out
    // first and hold one acknowledgement instead of two.
    const auto next = queue.next();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->size(), 2u);
}

}  // namespace
}  // namespace tavlin
