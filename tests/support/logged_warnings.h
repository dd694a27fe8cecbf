// The warnings one logging category writes while the collector lives (one collector at a time).
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstring>
#include <mutex>

namespace tavlin::testsupport {

// Swaps in a process-wide Qt message handler that appends matching texts to a list, which lines()
// copies out under the same mutex.
class LoggedWarnings {
public:
    explicit LoggedWarnings(const char* category) : category_(category) {
        // Set before the handler goes in, because a captureless lambda can reach the collector
        // only through this static pointer.
        current_ = this;
        previous_ = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            // Everything else is dropped, not passed on to previous_.
            if (type != QtWarningMsg || !context.category || std::strcmp(context.category, current_->category_) != 0)
                return;
            const std::lock_guard lock(current_->mutex_);
            current_->lines_.append(text);
        });
    }
    ~LoggedWarnings() {
        // Put back first, as the handler dereferences current_.
        qInstallMessageHandler(previous_);
        current_ = nullptr;
    }
    QStringList lines() const {
        const std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    static inline LoggedWarnings* current_ = nullptr;
    // Not copied, so the string must outlive the collector.
    const char* category_;
    QtMessageHandler previous_ = nullptr;
    mutable std::mutex mutex_;
    QStringList lines_;
};

}  // namespace tavlin::testsupport
