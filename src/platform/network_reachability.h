#pragma once

#include <QNetworkInformation>
#include <QObject>

#include <optional>

namespace tavlin {

// Tells when this computer's network comes back, as the system's network information reports it (NetworkManager
// or GLib's network monitor, whichever Qt loads; nothing is told where neither is there). GUI thread.
class NetworkReachability : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Follows the system's reports from now on (nothing where no backend loads).
    void followSystem();

    // A report of the backend: going online after a report of no network, or of only the local network or site,
    // is a return. The first report, and one the backend cannot tell, only sets the state.
    void report(QNetworkInformation::Reachability reachability);

Q_SIGNALS:
    void cameBack();

private:
    std::optional<QNetworkInformation::Reachability> last_;
};

}  // namespace tavlin
