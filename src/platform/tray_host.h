#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>

namespace tavlin {

// Whether the desktop's tray host (a StatusNotifierWatcher on the session bus) answers, asked without waiting.
// Qt makes a tray icon with blocking calls to that watcher on the GUI thread (its interface description, then
// whether a host is registered), each waiting up to D-Bus's 25 s time-out: a watcher that owns its name and does
// not answer would hold the whole program that long, its window and an alarm that is due with it. So the same two
// calls are made here asynchronously first, and `ready` is called once the watcher answered both (an error answer
// counts: Qt gets it as quickly), or as soon as the bus says nobody owns the name (Qt then asks nobody). While the
// watcher does not answer, nothing is called; a new owner of the name is asked again. `ready` is called once.
class TrayHost : public QObject {
    Q_OBJECT
public:
    static inline const QString service = QStringLiteral("org.kde.StatusNotifierWatcher");
    static inline const QString path = QStringLiteral("/StatusNotifierWatcher");

    TrayHost(QDBusConnection bus, std::function<void()> ready, QObject* parent = nullptr);

    // Whether `ready` was called.
    bool isReady() const { return ready_ == nullptr; }

private:
    void ask();
    // Makes one call to the watcher; `then` follows an answer, nothing follows a call that got none.
    void call(const QString& interface, const QString& method, const QVariantList& arguments, quint64 round,
              std::function<void()> then);
    void finish();

    QDBusConnection bus_;
    std::function<void()> ready_;
    quint64 round_ = 0;  // the latest round of asking; answers of earlier rounds are dropped
};

}  // namespace tavlin
