#pragma once

#include <QString>

#include <memory>

namespace tavlin {

// The election of the first instance: an exclusive lock (flock) on a file, held while the object lives and
// released by the system when the process ends, however it ends.
class InstanceLock {
public:
    // The lock when no other process holds it; none when one does (or the file cannot be opened, with the
    // reason in `error`).
    static std::unique_ptr<InstanceLock> tryAcquire(const QString& path, QString* error = nullptr);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

private:
    explicit InstanceLock(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace tavlin
