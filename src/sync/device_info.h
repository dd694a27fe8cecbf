#pragma once

#include <QString>

namespace tavlin {

// This device as every sign-in describes it to the server.
struct DeviceInfo {
    QString platform;
    QString name;

    bool operator==(const DeviceInfo&) const = default;

    // "linux" and the host's pretty name (the machine information's PRETTY_HOSTNAME), else its host
    // name, else "Linux". Reads /etc/machine-info unless another file is given: only a regular file of at most
    // `machineInfoSizeLimit` bytes (a FIFO there is never waited on).
    static constexpr qint64 machineInfoSizeLimit = 64 * 1024;
    static DeviceInfo current(const QString& machineInfoPath = QStringLiteral("/etc/machine-info"));
};

}  // namespace tavlin
