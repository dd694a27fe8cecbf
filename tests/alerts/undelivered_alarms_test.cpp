/*
 * Checks how alarm delivery is judged from the reports that devices send back. Device markers in
 * the settings say whether a phone exists and which devices are trusted; planned signals are then
 * matched against reports from those devices, and an alarm without a matching armed report becomes
 * a problem. The last test covers the reporting side, where a device's own status rows are turned
 * into such reports. Helpers build both sides from one small number, so a signal and a report meet
 * when they are given the same n.
 */
#include <gtest/gtest.h>

#include "alerts/undelivered_alarms.h"
#include "support/fixed_calendars.h"

using namespace tavlin;
using namespace tavlin::testsupport;

namespace {

const Instant kUndeliveredNow = utcInstant(2026, 3, 1, 12);
// Six days in seconds, counted forward from the fixed now.
constexpr double kWindow = 518400;

// The id is derived from the text, so separate calls with the same n give equal ids and nothing
// has to be passed between helpers. Its sort order does not follow n.
EntityID undeliveredRid(int n) {
    return EntityID::nameBased(QStringLiteral("reminder %1").arg(n));
}
EntityID undeliveredIid(int n) {
    return EntityID::nameBased(QStringLiteral("item %1").arg(n));
}

// Both times are written through AlarmDelivery::iso, so the trust limit is tested on values that
// went through text. The created time lies 1000 seconds before the last contact.
JSONValue marker(Instant lastSeen, const char* platform = "ios") {
    return JSONValue::Object{{"platform", platform},
                             {"name", "Phone"},
                             {"created", AlarmDelivery::iso(lastSeen - 1000)},
                             {"last_seen", AlarmDelivery::iso(lastSeen)}};
}

TEST(AlarmDeliveryDevices, PhoneAndTrustedMarkers) {
    // Trust needs a readable marker: "bad" was seen just now but its created time cannot be
    // parsed, so it is left out. "nameless" lacks a name and has fractional seconds, yet counts,
    // being 4 h 15 min old at noon.
    const SettingsMap settings{
        {"alarm_device.fresh", marker(kUndeliveredNow - 259200)},           // exactly three days: trusted
        {"alarm_device.stale", marker(kUndeliveredNow - 259201)},           // one second more: not
        {"alarm_device.future", marker(kUndeliveredNow + 600, "android")},  // platform plays no part
        {"alarm_device.number", 1},                                         // a phone, but no marker
        {"alarm_device.nameless",
         JSONValue::Object{
             {"platform", "ios"}, {"created", "2026-03-01T07:45:00Z"}, {"last_seen", "2026-03-01T07:45:00.250Z"}}},
        {"alarm_device.bad",
         JSONValue::Object{
             {"platform", "ios"}, {"created", "yesterday"}, {"last_seen", AlarmDelivery::iso(kUndeliveredNow)}}},
        {"snooze_default_min", 10},
    };
    EXPECT_TRUE(AlarmDelivery::hasPhone(settings));
    EXPECT_EQ(AlarmDelivery::trustedDevices(settings, kUndeliveredNow), (QSet<QString>{"fresh", "future", "nameless"}));
    EXPECT_TRUE(AlarmDelivery::hasPhone({{"alarm_device.x", 1}}));
    EXPECT_TRUE(AlarmDelivery::trustedDevices({{"alarm_device.x", 1}}, kUndeliveredNow).isEmpty());
    // The dot belongs to the key prefix, so "alarm_devices" does not count as a phone.
    EXPECT_FALSE(AlarmDelivery::hasPhone({{"snooze_default_min", 10}, {"alarm_devices", 1}}));
}

// The channel stays notification even at alarm level, so the cases below show that the level
// decides whether a signal is examined.
PlannedSignal alarm(int n, Instant at, ReminderLevel level = ReminderLevel::alarm,
                    std::optional<OccurrenceStart> occurrence = std::nullopt) {
    return PlannedSignal{
        EntityID::nameBased(QStringLiteral("s%1").arg(n)),
        SignalChannel::notification,
        level,
        SignalSchedule::once(at),
        SignalSource::reminder({undeliveredRid(n), undeliveredIid(n), "t", ItemTiming::none(), occurrence}),
        0};
}

// The occurrence is left empty to match the default of alarm(); a report for a particular
// occurrence would carry a different key.
AlertAck ack(int n, const char* device, AlertAckStatus status, std::optional<Instant> fireAt, bool deleted = false) {
    return AlertAck(device, undeliveredIid(n), undeliveredRid(n), std::nullopt, fireAt, status, {}, kUndeliveredNow,
                    kUndeliveredNow, deleted);
}

TEST(AlarmDeliveryUndelivered, Problems) {
    const Instant t = kUndeliveredNow + 3600;
    using S = AlertAckStatus;
    struct Case {
        const char* what;
        std::vector<PlannedSignal> planned;
        std::vector<AlertAck> acks;
        bool hasPhone;
        std::vector<AlarmDelivery::Problem> expected;
    };
    const auto problem = [](int n, Instant at, std::optional<S> reported = std::nullopt) {
        return AlarmDelivery::Problem{undeliveredIid(n), SignalKey{undeliveredRid(n), std::nullopt}, at, reported};
    };
    // Two problems at one instant come in key order.
    std::vector<AlarmDelivery::Problem> sameInstant{problem(1, t), problem(2, t)};
    // Ids come from names, so which of 1 and 2 sorts first cannot be read off the numbers; the
    // expected order is worked out with the same key comparison.
    if (sameInstant[1].key < sameInstant[0].key) std::swap(sameInstant[0], sameInstant[1]);
    sameInstant.push_back(problem(3, t + 60));
    // Still alarm level, so its daily schedule, which has no single fire instant, is what keeps it
    // out of the result.
    PlannedSignal daily = alarm(6, t);
    daily.schedule = SignalSchedule::daily(ClockTime(8, 0));
    // One armed report from a trusted device clears the alarm, even beside a failed one. Its
    // instant may differ by half a second but not by a whole one. Otherwise the problem carries
    // the reported reason: deferred gives none, and failed is the one given when no permission is
    // reported too. The window excludes now itself and includes its far end, so of now, now +
    // 518400 and now + 518401 just the middle one is a problem.
    const Case cases[] = {
        {"no phone, no problems", {alarm(1, t)}, {}, false, {}},
        {"no report at all", {alarm(1, t)}, {}, true, {problem(1, t)}},
        {"armed report at the same instant", {alarm(1, t)}, {ack(1, "phone", S::armed, t + 0.5)}, true, {}},
        {"armed report a second off", {alarm(1, t)}, {ack(1, "phone", S::armed, t + 1)}, true, {problem(1, t)}},
        {"report without fire instant",
         {alarm(1, t)},
         {ack(1, "phone", S::armed, std::nullopt)},
         true,
         {problem(1, t)}},
        {"only deferred", {alarm(1, t)}, {ack(1, "phone", S::deferred, t)}, true, {problem(1, t)}},
        {"failed then no permission",
         {alarm(1, t)},
         {ack(1, "phone", S::deferred, t), ack(1, "phone", S::failed, t), ack(1, "tablet", S::noPermission, t)},
         true,
         {problem(1, t, S::failed)}},
        {"any armed among them",
         {alarm(1, t)},
         {ack(1, "phone", S::failed, t), ack(1, "tablet", S::armed, t)},
         true,
         {}},
        {"untrusted and deleted reports count as none",
         {alarm(1, t)},
         {ack(1, "old", S::armed, t), ack(1, "phone", S::armed, t, true)},
         true,
         {problem(1, t)}},
        {"window bounds and skipped signals",
         {alarm(1, kUndeliveredNow), alarm(2, kUndeliveredNow + kWindow), alarm(3, kUndeliveredNow + kWindow + 1),
          alarm(4, t, ReminderLevel::notify), daily},
         {},
         true,
         {problem(2, kUndeliveredNow + kWindow)}},
        {"sorted by instant, then key", {alarm(3, t + 60), alarm(2, t), alarm(1, t)}, {}, true, sameInstant},
    };
    // Every case trusts "phone" and "tablet", which is what makes the report from "old" untrusted.
    for (const auto& c : cases)
        EXPECT_EQ(
            AlarmDelivery::undelivered(c.planned, c.acks, c.hasPhone, {"phone", "tablet"}, kUndeliveredNow, kWindow),
            c.expected)
            << c.what;
    // Having a phone and trusting a device are separate inputs: with a phone but an empty trusted
    // set, the armed report is ignored and the alarm is a problem.
    EXPECT_EQ(
        AlarmDelivery::undelivered({alarm(1, t)}, {ack(1, "phone", S::armed, t)}, true, {}, kUndeliveredNow, kWindow),
        (std::vector{problem(1, t)}))
        << "no trusted device";
}

TEST(AlarmDeliveryAcks, FromStatuses) {
    const auto occurrence = OccurrenceStart::date({2026, 3, 2});
    // The row names device "dev" and was updated five seconds before now, so the test can tell
    // values copied from the row from those supplied by the call.
    const auto status = [&](int n, AlertState state, std::optional<OccurrenceStart> o = std::nullopt) {
        return ReminderAlertStatus{undeliveredRid(n),    undeliveredIid(n), o,     "dev", "notification",
                                   kUndeliveredNow + 60, std::nullopt,      state, "why", kUndeliveredNow - 5};
    };
    const std::vector<ReminderAlertStatus> rows{status(1, AlertState::armed), status(2, AlertState::limit),
                                                status(1, AlertState::fired),
                                                status(1, AlertState::dayOff, occurrence)};
    // The set limits reports to reminder 1, which drops the row of reminder 2. The fired row is
    // dropped as well although its reminder is in the set, so four rows give two reports, in row
    // order.
    const auto acks = AlarmDelivery::acks(rows, {undeliveredRid(1)}, "node-9", kUndeliveredNow);
    // Fire instant, occurrence and detail text come from the row; the device name and both
    // timestamps come from the call.
    const std::vector<AlertAck> expected{
        AlertAck("node-9", undeliveredIid(1), undeliveredRid(1), std::nullopt, kUndeliveredNow + 60,
                 AlertAckStatus::armed, "why", kUndeliveredNow, kUndeliveredNow, false),
        AlertAck("node-9", undeliveredIid(1), undeliveredRid(1), occurrence, kUndeliveredNow + 60,
                 AlertAckStatus::dayOff, "why", kUndeliveredNow, kUndeliveredNow, false),
    };
    EXPECT_EQ(acks, expected);
    // The id depends on device, reminder and occurrence, so it can be recomputed without the
    // status or the fire instant.
    EXPECT_EQ(acks[1].id, AlertAck::makeID("node-9", undeliveredRid(1), occurrence));
}

}  // namespace
