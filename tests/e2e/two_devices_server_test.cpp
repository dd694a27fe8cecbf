// Two devices and a server at fault: cut in the middle of a burst.
#include "e2e/two_devices.h"

namespace tavlin::e2e {
namespace {

class TwoDevicesAndAServerAtFault : public TwoDevices {};

TEST_F(TwoDevicesAndAServerAtFault, ABurstWithTheServerCutArrivesWhole) {
    const QStringList boxes = phrases(QStringLiteral("ящик"), 45);
    QStringList answered = burst(first_, boxes, 0, 15);
    // The server goes away in the middle of the burst, with sends under way, and comes back after it.
    server_.goDown();
    answered += burst(first_, boxes, 15, 30);
    ASSERT_TRUE(server_.comeBack());
    answered += burst(first_, boxes, 30, 45);
    EXPECT_EQ(answered.size(), 45);
    const qint64 converged = converge(second_, answered, 60000);
    measured("convergence of a burst with the server cut", converged, "ms");
    EXPECT_GE(converged, 0);
}

}  // namespace
}  // namespace tavlin::e2e
