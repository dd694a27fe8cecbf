// Two devices: what is written on one reaches the other, also across an outage and a killed program.
#include "e2e/two_devices.h"

namespace tavlin::e2e {
namespace {

TEST_F(TwoDevices, AnEntryAddedOnOneReachesTheOtherAlsoAfterTheServerWasAway) {
    ASSERT_TRUE(first_.add(QStringLiteral("купить хлеб")));
    ASSERT_TRUE(first_.has(QStringLiteral("Купить хлеб")));
    const qint64 online = converge(second_, {QStringLiteral("Купить хлеб")}, syncBoundMs);
    measured("convergence while online", online, "ms");
    EXPECT_GE(online, 0);

    // Written while the server is away: it waits on the first device and arrives once the server is back.
    server_.goDown();
    ASSERT_TRUE(first_.add(QStringLiteral("починить кран")));
    ASSERT_TRUE(first_.has(QStringLiteral("Починить кран")));
    ASSERT_TRUE(server_.comeBack());
    const qint64 afterOutage = converge(second_, {QStringLiteral("Починить кран")}, 60000);
    measured("convergence after the server came back", afterOutage, "ms");
    EXPECT_GE(afterOutage, 0) << first_.velmora.log().toStdString();
}

TEST_F(TwoDevices, NothingAnsweredIsLostWhenOneIsKilledInTheMiddleOfABurst) {
    const QStringList parcels = phrases(QStringLiteral("пакет"), 200);
    QStringList answered;
    QElapsedTimer took;
    took.start();
    answered += burst(first_, parcels, 0, 100);
    measured("the first 100 adds took", took.elapsed(), "ms");
    // Killed while it is still writing and sending what it was given, and started again.
    first_.velmora.kill();
    ASSERT_TRUE(first_.velmora.start()) << first_.velmora.log().toStdString();
    answered += burst(first_, parcels, 100, 200);
    measured("adds answered with success", answered.size(), "of 200");
    EXPECT_EQ(answered.size(), 200);

    EXPECT_GE(converge(first_, answered, syncBoundMs), 0);
    const qint64 converged = converge(second_, answered, 60000);
    measured("convergence of the burst", converged, "ms");
    EXPECT_GE(converged, 0);
}

}  // namespace
}  // namespace tavlin::e2e
