#pragma once

#include <QString>

namespace tavlin {

// This device as every sign-in describes it to the server.
struct DeviceInfo {
    QString platform;
    QString name;

    bool operator==(const DeviceInfo&) const = default;

    // "linux" and the host's pretty name (the machine information's PRETTY_HOSTNAME), else its host
    // name, else "Linux". Reads /etc/machine-info unless another file is given.
    static DeviceInfo current(const QString& machineInfoPath = QStringLiteral("/etc/machine-info"));
};

}  // namespace tavlin
