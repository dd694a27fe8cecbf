#include "platform/network_reachability.h"

#include <gtest/gtest.h>

#include <vector>

namespace tavlin {
namespace {

using Reachability = QNetworkInformation::Reachability;

struct ReachabilityCase {
    const char* what;
    std::vector<Reachability> reports;
    int returns;
};

TEST(NetworkReachability, GoingOnlineAfterNoNetworkIsAReturn) {
    const std::vector<ReachabilityCase> cases{
        {"the first report only sets the state", {Reachability::Online}, 0},
        {"online again and again", {Reachability::Online, Reachability::Online}, 0},
        {"back after no network", {Reachability::Disconnected, Reachability::Online}, 1},
        {"back after only the local network or site",
         {Reachability::Online, Reachability::Local, Reachability::Online, Reachability::Site, Reachability::Online},
         2},
        {"a report the backend cannot tell changes nothing",
         {Reachability::Disconnected, Reachability::Unknown, Reachability::Online},
         1},
        {"unknown first, then online", {Reachability::Unknown, Reachability::Online}, 0},
        {"lost and not back", {Reachability::Online, Reachability::Disconnected}, 0},
    };
    for (const ReachabilityCase& c : cases) {
        NetworkReachability network;
        int returns = 0;
        QObject::connect(&network, &NetworkReachability::cameBack, [&] { ++returns; });
        for (Reachability report : c.reports) network.report(report);
        EXPECT_EQ(returns, c.returns) << c.what;
    }
}

}  // namespace
}  // namespace tavlin
