#include "platform/backend_patience.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <utility>

namespace tavlin {

BackendPatience::BackendPatience(std::chrono::milliseconds patience, std::chrono::milliseconds longestGap,
                                 Reading elapsed, Reading waited)
    : patience_(patience),
      longestGap_(longestGap),
      elapsed_(std::move(elapsed)),
      waited_(std::move(waited)),
      lastElapsed_(elapsed_()),
      lastWaited_(waited_()) {}

void BackendPatience::advance() {
    const std::chrono::nanoseconds now = elapsed_();
    const std::chrono::nanoseconds waited = waited_();
    // A thread that ended takes its waiting with it: the sum may shrink, which counts as no waiting.
    const std::chrono::nanoseconds kept = std::max(waited - lastWaited_, std::chrono::nanoseconds(0));
    // A gap longer than the longest counted is time the process did not run (neither the backend nor the one
    // looking): of it, only as much counts as a look that came in time could have seen.
    counted_ +=
        std::clamp(now - lastElapsed_ - kept, std::chrono::nanoseconds(0), std::chrono::nanoseconds(longestGap_));
    lastElapsed_ = now;
    lastWaited_ = waited;
}

void BackendPatience::progressed() {
    progressed_ = true;
}

bool BackendPatience::exhausted() {
    advance();
    if (std::exchange(progressed_, false)) counted_ = std::chrono::nanoseconds(0);
    return counted_ >= patience_;
}

std::chrono::nanoseconds BackendPatience::monotonicTime() {
    return std::chrono::steady_clock::now().time_since_epoch();
}

std::chrono::nanoseconds BackendPatience::processorWait() {
    // Each line: time on a processor, time waiting on a run queue (both in nanoseconds), time slices.
    qint64 total = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stats(tasks.filePath(task) + QStringLiteral("/schedstat"));
        if (!stats.open(QIODevice::ReadOnly)) continue;
        const QList<QByteArray> fields = stats.readAll().simplified().split(' ');
        if (fields.size() >= 2) total += fields[1].toLongLong();
    }
    return std::chrono::nanoseconds(total);
}

}  // namespace tavlin
