#pragma once

#include <QDateTime>

#include <optional>

#include "platform/wall_clock.h"

namespace tavlin::testsupport {

// A wall clock the test moves by hand: reaching the armed instant fires, setting the clock reports a change.
class FakeWallClock : public WallClock {
public:
    explicit FakeWallClock(QDateTime now) : now_(now.toUTC()) {}

    QDateTime now() const override { return now_; }
    void armAt(const std::optional<QDateTime>& at) override { armed_ = at; }
    const std::optional<QDateTime>& armed() const { return armed_; }

    // Time passes as it does: the timer fires once its instant is reached.
    void advanceTo(const QDateTime& at) {
        now_ = at.toUTC();
        if (armed_ && *armed_ <= now_) Q_EMIT fired();
    }
    void advance(qint64 seconds) { advanceTo(now_.addSecs(seconds)); }
    // Somebody sets the clock (or the machine resumes).
    void set(const QDateTime& at) {
        now_ = at.toUTC();
        Q_EMIT clockChanged();
    }

private:
    QDateTime now_;
    std::optional<QDateTime> armed_;
};

}  // namespace tavlin::testsupport
