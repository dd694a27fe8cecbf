// Two devices, one of them cut off from the server long enough for its retries to back off: once the server can
// be reached again and the computer wakes, the edit it made meanwhile reaches the other device at once, not
// after the rest of that back-off.
#include "e2e/two_devices.h"

namespace tavlin::e2e {
namespace {

class TwoDevicesBackOnline : public TwoDevices {};

TEST_F(TwoDevicesBackOnline, AnEditMadeWhileCutOffArrivesSoonAfterAWake) {
    // The server stops answering the first device: each request is dropped unanswered, a network error.
    const QByteArray sync = "POST /v1/sync/";
    const int before = first_.route.requests(sync);
    first_.route.dropRequests();
    ASSERT_TRUE(first_.add(QStringLiteral("позвонить в банк")));

    // Its sync is tried on a growing back-off (5, 10, 20 s): after the fourth failure the next try is 40 s away.
    const auto tries = [&] { return first_.route.requests(sync) - before; };
    ASSERT_TRUE(waitUntil([&] { return tries() >= 4; }, 90000)) << tries() << " tries\n" << first_.velmora.log().toStdString();

    // The server answers again, and the computer wakes from sleep: 35 s leaves room for a request's 30 s
    // time-out.
    ASSERT_TRUE(first_.route.comeBack());
    ASSERT_TRUE(first_.desktop.sleepAndWake());
    const qint64 arrived = converge(second_, {QStringLiteral("Позвонить в банк")}, 35000);
    measured("an edit made while cut off reaches the other device after the wake", arrived, "ms");
    EXPECT_GE(arrived, 0) << tries() << " tries\n" << first_.velmora.log().toStdString();
}

}  // namespace
}  // namespace tavlin::e2e
