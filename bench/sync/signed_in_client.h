#pragma once

#include <QString>
#include <QUrl>

#include <memory>

#include "sync/device_info.h"
#include "sync/server_address.h"
#include "sync/tavlin_client.h"
#include "sync/token_store.h"

namespace tavlin {

// A client of the server at `base`, signed in with a session held in memory whose tokens stay fresh, its clock
// stopped at one instant: what the hostile-answer benchmarks send their requests and open their channel with.
inline std::unique_ptr<TavlinClient> signedInClient(const QUrl& base) {
    const Instant now = Instant::fromUnixSeconds(1785000000.0);
    AuthSession session{EntityID::generate(now),
                        QStringLiteral("ann@example.com"),
                        EntityID::generate(now),
                        QStringLiteral("token"),
                        now + 900,
                        QStringLiteral("refresh"),
                        now + 86400,
                        ServerAddress::origin(base)};
    auto store = std::make_shared<InMemoryTokenStore>(session);
    return std::make_unique<TavlinClient>(base, store, DeviceInfo{QStringLiteral("linux"), QStringLiteral("bench")},
                                          [now] { return now; });
}

}  // namespace tavlin
