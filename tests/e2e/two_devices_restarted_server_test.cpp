// Two devices whose live channels backed off far while the server was away, then held for a while before the
// server was killed and started again: an established channel that drops is tried again from one second on, so
// an entry added on one device reaches the other through its channel soon after the restart, not once the
// back-off grown before the channel opened has passed.
#include <QElapsedTimer>

#include "e2e/two_devices.h"

namespace tavlin::e2e {
namespace {

class TwoDevicesAndARestartedServer : public TwoDevices {
protected:
    // The openings of the live channel that came through the device's route: one per try of the channel,
    // whether a server was behind the route or not.
    static int liveTries(const Device& device) { return device.route.requests("GET /v1/live"); }

    // What the device's sync section (its account page open) says of the live channel: open, or not; none while the
    // section is not shown.
    static std::optional<bool> live(Device& device) {
        for (const QJsonValue& window : device.velmora.windows()) {
            if (shows(window.toObject(),
                      QStringLiteral("Связь с сервером есть: записи с других устройств появляются сразу.")))
                return true;
            if (shows(window.toObject(),
                      QStringLiteral("Записи с других устройств придут при следующей синхронизации.")))
                return false;
        }
        return std::nullopt;
    }
    static bool isLive(Device& device) { return live(device) == true; }
    static bool isNotLive(Device& device) { return live(device) == false; }

    std::string story() {
        return "live tries of the second device: " + std::to_string(liveTries(second_)) + "\n" +
               second_.velmora.log().toStdString();
    }
};

TEST_F(TwoDevicesAndARestartedServer, AChannelThatHeldIsTriedAgainFromOneSecondAfterTheServerRestarts) {
    // The second device's account page stays open: its sync section tells whether its live channel is open.
    ASSERT_TRUE(waitUntil([&] { return second_.velmora.press(QStringLiteral("Настройки…")); }, programBoundMs))
        << seen(second_.velmora);
    ASSERT_TRUE(waitUntil([&] { return second_.velmora.press(email); }, programBoundMs)) << seen(second_.velmora);
    ASSERT_TRUE(waitUntil([&] { return isLive(second_); }, programBoundMs)) << seen(second_.velmora) << story();

    // 1. The server is away long enough for the channel to back off: its tries 1, 2, 4 and 8 s apart find no
    //    server, and the next one waits 16 s. The server is back before it, so that try opens the channel with
    //    the back-off standing at 32 s.
    server_.kill();
    int before = liveTries(second_);
    ASSERT_TRUE(waitUntil([&] { return isNotLive(second_); }, programBoundMs)) << story();
    ASSERT_TRUE(waitUntil([&] { return liveTries(second_) - before >= 4; }, programBoundMs)) << story();
    ASSERT_TRUE(server_.restart());
    ASSERT_TRUE(waitUntil([&] { return isLive(second_); }, programBoundMs)) << story();
    // Opened at the fifth try or later (a try that failed for another reason only grows the back-off more).
    ASSERT_GE(liveTries(second_) - before, 5) << story();

    // 2. The channel holds longer than the 10 s within which a server's end of a fresh channel with nothing
    //    passing counts as a refusal, and well under a minute. Nothing is added meanwhile, so no message passes.
    constexpr qint64 holdMs = 22000;
    const int opened = liveTries(second_);
    QElapsedTimer held;
    held.start();
    ASSERT_TRUE(waitUntil([&] { return held.elapsed() >= holdMs || liveTries(second_) != opened; }, holdMs * 2));
    ASSERT_EQ(liveTries(second_), opened) << "the channel did not hold\n" << story();
    ASSERT_TRUE(isLive(second_)) << story();

    // 3. The server is killed and started again on its port with its data.
    server_.kill();
    QElapsedTimer sinceKill;
    sinceKill.start();
    before = liveTries(second_);
    // While it is away the dropped channel is tried again 1 s and then 3 s after the drop. A channel that waited
    // out the back-off grown before it opened would try nothing for 32 s: the bound lies between, far from both
    // (timers never fire early, so the wait for 32 s cannot end inside it however busy the computer is).
    constexpr int retriedMs = 20000;
    EXPECT_TRUE(waitUntil([&] { return liveTries(second_) - before >= 2; }, retriedMs))
        << "no second try " << retriedMs / 1000 << " s after the server went\n"
        << story();
    ASSERT_TRUE(server_.restart());

    // An entry added on the first device reaches the second through its channel, which opens again at its next
    // try of the 1, 2, 4, 8 s schedule (the one 7 s after the drop, or the one at 15 s if the server took long to
    // start). 25 s after the kill lies above those tries with room for a busy computer and below the 32 s the
    // grown back-off would wait: the entry cannot come before the channel opens, nothing else pulls meanwhile.
    constexpr qint64 arrivalMs = 25000;
    ASSERT_TRUE(first_.add(QStringLiteral("после перезапуска")));
    const qint64 arrived = converge(second_, {QStringLiteral("После перезапуска")}, syncBoundMs);
    const qint64 afterKill = sinceKill.elapsed();
    measured("an entry reaches the other device after the server restarted", afterKill, "ms");
    ASSERT_GE(arrived, 0) << story();
    EXPECT_LT(afterKill, arrivalMs) << "the entry came " << afterKill << " ms after the server was killed\n" << story();
    EXPECT_TRUE(waitUntil([&] { return isLive(second_); }, programBoundMs)) << story();
}

}  // namespace
}  // namespace tavlin::e2e
