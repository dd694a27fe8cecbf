#pragma once

// Work that may wait on a FIFO, run so that a case that waits fails instead of hanging the test.

#include <QFile>
#include <QStringList>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace tavlin::testsupport {

// Runs `work` on a thread of its own and tells whether it ended within `bound`. Work that waits to read a FIFO
// is woken afterwards, by openings of the FIFOs' writing ends, so that a failing case ends too.
inline bool endsWithoutWaiting(const std::function<void()>& work, const QStringList& fifos,
                               std::chrono::seconds bound) {
    auto finished = std::make_shared<std::promise<void>>();
    std::future<void> done = finished->get_future();
    std::thread worker([work, finished] {
        work();
        finished->set_value();
    });
    const bool ended = done.wait_for(bound) == std::future_status::ready;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready &&
           std::chrono::steady_clock::now() < giveUp) {
        for (const QString& fifo : fifos) {
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
        }
    }
    if (done.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
        worker.join();
    else
        worker.detach();  // still blocked: the case has failed already
    return ended;
}

}  // namespace tavlin::testsupport
