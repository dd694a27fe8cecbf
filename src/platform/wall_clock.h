#pragma once

#include <QDateTime>
#include <QObject>

#include <optional>

class QSocketNotifier;

namespace tavlin {

// The wall clock and one timer on it. `fired` comes when the armed instant is reached by the wall clock (also
// when that happened while the machine slept), `clockChanged` when the clock was set or the machine resumed:
// what was armed must then be looked at again. Lives on the GUI thread.
class WallClock : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QDateTime now() const = 0;
    // Replaces the armed instant; none disarms.
    virtual void armAt(const std::optional<QDateTime>& at) = 0;

Q_SIGNALS:
    void fired();
    void clockChanged();
};

// The machine's real-time clock through a Linux timer descriptor: an absolute timer that also reports a set
// clock (and resume), watched on the event loop.
class SystemWallClock : public WallClock {
    Q_OBJECT
public:
    explicit SystemWallClock(QObject* parent = nullptr);
    ~SystemWallClock() override;

    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    void armAt(const std::optional<QDateTime>& at) override;

private:
    void onReadable();
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    std::optional<QDateTime> armed_;
};

}  // namespace tavlin
