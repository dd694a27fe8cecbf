// Two devices and a server at fault: cut in the middle of a burst.
#include "e2e/two_devices.h"

namespace tavlin::e2e {
namespace {

class TwoDevicesAndAServerAtFault : public TwoDevices {};

TEST_F(TwoDevicesAndAServerAtFault, ABurstWithTheServerCutArrivesWhole) {
    QStringList phrases;
    for (int i = 0; i < 45; ++i) phrases << QStringLiteral("ящик %1%2").arg(QChar(u'a' + i / 26)).arg(QChar(u'a' + i % 26));
    QStringList answered;
    const auto burst = [&](qsizetype from, qsizetype to) {
        std::vector<QStringList> commands;
        for (qsizetype i = from; i < to; ++i) commands.push_back({QStringLiteral("add"), phrases[i]});
        const std::vector<Velmora::Answer> answers = first_.velmora.runAll(commands, 4);
        for (size_t i = 0; i < answers.size(); ++i)
            if (answers[i].exitCode == 0) answered << QStringLiteral("Ящик ") + phrases[from + qsizetype(i)].mid(5);
    };
    burst(0, 15);
    // The server goes away in the middle of the burst, with sends under way, and comes back after it.
    server_.goDown();
    burst(15, 30);
    ASSERT_TRUE(server_.comeBack());
    burst(30, 45);
    EXPECT_EQ(answered.size(), 45);
    const qint64 converged = converge(second_, answered, 60000);
    measured("convergence of a burst with the server cut", converged, "ms");
    EXPECT_GE(converged, 0);
}

}  // namespace
}  // namespace tavlin::e2e
