// Two devices: what is written on one reaches the other, also across an outage and a killed program.
#include "e2e/two_devices.h"

namespace tavlin::e2e {
namespace {

TEST_F(TwoDevices, AnEntryAddedOnOneReachesTheOtherAlsoAfterTheServerWasAway) {
    ASSERT_TRUE(first_.add(QStringLiteral("купить хлеб")));
    ASSERT_TRUE(first_.has(QStringLiteral("Купить хлеб")));
    const qint64 online = converge(second_, {QStringLiteral("Купить хлеб")}, 15000);
    measured("convergence while online", online, "ms");
    EXPECT_GE(online, 0);
    EXPECT_LT(online, 5000);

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
    // 200 entries with titles of letters only, so no word of them reads as a date or time.
    QStringList phrases;
    for (int i = 0; i < 200; ++i)
        phrases << QStringLiteral("пакет %1%2").arg(QChar(u'a' + i / 26)).arg(QChar(u'a' + i % 26));
    QStringList answered;
    const auto burst = [&](qsizetype from, qsizetype to) {
        std::vector<QStringList> commands;
        for (qsizetype i = from; i < to; ++i) commands.push_back({QStringLiteral("add"), phrases[i]});
        const std::vector<Velmora::Answer> answers = first_.velmora.runAll(commands, 4);
        for (size_t i = 0; i < answers.size(); ++i)
            if (answers[i].exitCode == 0) answered << QStringLiteral("Пакет ") + phrases[from + qsizetype(i)].mid(6);
    };
    QElapsedTimer took;
    took.start();
    burst(0, 100);
    measured("the first 100 adds took", took.elapsed(), "ms");
    // Killed while it is still writing and sending what it was given, and started again.
    first_.velmora.kill();
    ASSERT_TRUE(first_.velmora.start()) << first_.velmora.log().toStdString();
    burst(100, 200);
    measured("adds answered with success", answered.size(), "of 200");
    EXPECT_EQ(answered.size(), 200);

    EXPECT_GE(converge(first_, answered, 20000), 0);
    const qint64 converged = converge(second_, answered, 60000);
    measured("convergence of the burst", converged, "ms");
    EXPECT_GE(converged, 0);
}

}  // namespace
}  // namespace tavlin::e2e
