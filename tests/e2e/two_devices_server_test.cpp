// Two devices and a server at fault: cut in the middle of a burst; its data lost and restored from an older backup.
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

TEST_F(TwoDevicesAndAServerAtFault, AfterTheServerLostItsDataEverythingReachesItAndTheOtherDeviceAgain) {
    ASSERT_TRUE(first_.add(QStringLiteral("до копии")));
    ASSERT_GE(converge(second_, {QStringLiteral("До копии")}, syncBoundMs), 0);
    ASSERT_TRUE(server_.backUp());
    // Learnt by the server after its backup, then lost with the restore.
    ASSERT_TRUE(first_.add(QStringLiteral("после копии")));
    ASSERT_GE(converge(second_, {QStringLiteral("После копии")}, syncBoundMs), 0);
    ASSERT_TRUE(second_.add(QStringLiteral("со второго после копии")));
    ASSERT_GE(converge(first_, {QStringLiteral("Со второго после копии")}, syncBoundMs), 0);
    ASSERT_TRUE(first_.sent());
    ASSERT_TRUE(second_.sent());
    ASSERT_TRUE(server_.restoreBackup());

    // Both go on writing; everything, also what the server lost, reaches both again.
    ASSERT_TRUE(first_.add(QStringLiteral("после потери")));
    ASSERT_TRUE(second_.add(QStringLiteral("со второго после потери")));
    const QStringList all{QStringLiteral("До копии"), QStringLiteral("После копии"),
                          QStringLiteral("Со второго после копии"), QStringLiteral("После потери"),
                          QStringLiteral("Со второго после потери")};
    QElapsedTimer took;
    took.start();
    const bool both = converge(first_, all, 90000) >= 0 && converge(second_, all, 90000) >= 0;
    measured("convergence after the server lost its data", both ? took.elapsed() : -1, "ms");
    EXPECT_TRUE(both) << "first: " << first_.titles().value_or(QStringList()).join(u',').toStdString()
                      << "\nsecond: " << second_.titles().value_or(QStringList()).join(u',').toStdString() << "\n"
                      << first_.velmora.log().toStdString() << second_.velmora.log().toStdString();
    // A third device that signs in now gets everything from the server alone.
    Device third{server_};
    ASSERT_TRUE(third.keyring.isReady()) << third.keyring.failure().toStdString();
    ASSERT_TRUE(third.velmora.start());
    ASSERT_NO_FATAL_FAILURE(signIn(third));
    const qint64 fresh = converge(third, all, 60000);
    measured("a new device has everything after", fresh, "ms");
    EXPECT_GE(fresh, 0);
}

}  // namespace
}  // namespace tavlin::e2e
