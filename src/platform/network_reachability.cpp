/*
 * Remembers the last known reachability and emits cameBack() when Online follows a different known
 * state.
 */
#include "platform/network_reachability.h"

namespace tavlin {

void NetworkReachability::followSystem() {
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) return;
    QNetworkInformation* information = QNetworkInformation::instance();
    // On a fresh object this sets the starting state, so a network already up is no return.
    report(information->reachability());
    connect(information, &QNetworkInformation::reachabilityChanged, this, &NetworkReachability::report);
}

void NetworkReachability::report(QNetworkInformation::Reachability reachability) {
    using Reachability = QNetworkInformation::Reachability;
    // Unknown leaves last_ alone: Local, Unknown, Online still counts as a return.
    if (reachability == Reachability::Unknown) return;
    const bool wasAway = last_ && *last_ != Reachability::Online;
    last_ = reachability;
    if (wasAway && reachability == Reachability::Online) Q_EMIT cameBack();
}

}  // namespace tavlin
