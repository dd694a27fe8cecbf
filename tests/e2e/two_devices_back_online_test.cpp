// Two devices, one of them cut off from the server long enough for its retries to back off: once the server can
// be reached again and the computer wakes, the edit it made meanwhile reaches the other device at once, not
// after the rest of that back-off.
#include <QElapsedTimer>

#include "e2e/two_devices.h"

namespace tavlin::e2e {
namespace {

class TwoDevicesBackOnline : public TwoDevices {
protected:
    // The sync requests that came through the device's route. Each try of a sync while every request is dropped
    // is one of them, its first: the push, or the pull where the device still has to pull before it pushes.
    static int syncRequests(const Device& device) {
        return device.route.requests("POST /v1/sync/") + device.route.requests("GET /v1/sync/");
    }
};

TEST_F(TwoDevicesBackOnline, AnEditMadeWhileCutOffArrivesSoonAfterAWake) {
    // The first sync after the sign-in is over: the device's back-off starts from nothing.
    const auto synced = [&] { return first_.desktop.defaultValue(QStringLiteral("sync.lastSync")).isValid(); };
    ASSERT_TRUE(waitUntil(synced, 35000)) << first_.velmora.log().toStdString();

    // The server stops answering the first device: each request is dropped unanswered, a network error.
    first_.route.dropRequests();
    const int before = syncRequests(first_);
    ASSERT_TRUE(first_.add(QStringLiteral("позвонить в банк")));

    // Its sync is tried on a growing back-off (5, 10 s): after the third failure the next try is 20 s away.
    const auto tries = [&] { return syncRequests(first_) - before; };
    ASSERT_TRUE(waitUntil([&] { return tries() >= 3; }, 60000)) << tries() << " tries\n"
                                                                << first_.velmora.log().toStdString();
    QElapsedTimer sinceThirdTry;
    sinceThirdTry.start();
    constexpr qint64 backOffLeft = 20000;

    // The server answers again, and the computer wakes from sleep: 35 s leaves room for a request's 30 s
    // time-out.
    ASSERT_TRUE(first_.route.comeBack());
    ASSERT_TRUE(first_.desktop.sleepAndWake());
    const qint64 arrived = converge(second_, {QStringLiteral("Позвонить в банк")}, 35000);
    measured("an edit made while cut off reaches the other device after the wake", arrived, "ms");
    ASSERT_GE(arrived, 0) << tries() << " tries\n" << first_.velmora.log().toStdString();
    // Sent at once, well inside what the back-off had left, not on its next try.
    EXPECT_LT(sinceThirdTry.elapsed(), backOffLeft / 2) << tries() << " tries\n" << first_.velmora.log().toStdString();
}

}  // namespace
}  // namespace tavlin::e2e
