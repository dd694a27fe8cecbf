#pragma once

#include <QDBusConnection>
#include <QString>

namespace tavlin {

// Where the count of overdue entries is shown outside the window. A count of 0 removes the badge.
class BadgeSink {
public:
    virtual ~BadgeSink() = default;
    virtual void showCount(int count) = 0;
};

// The count on the desktop's launcher entry: the signal com.canonical.Unity.LauncherEntry.Update that docks
// and panels listening on the session bus show on the application's launcher (nothing happens where none
// listens).
class LauncherEntryBadge final : public BadgeSink {
public:
    static constexpr const char* interfaceName = "com.canonical.Unity.LauncherEntry";
    static constexpr const char* objectPath = "/com/canonical/unity/launcherentry/velmora";

    // `desktopId` names the application's .desktop file, as the docks know it.
    explicit LauncherEntryBadge(QDBusConnection connection, QString desktopId = QStringLiteral("velmora.desktop"));

    void showCount(int count) override;

private:
    QDBusConnection connection_;
    QString appUri_;
};

}  // namespace tavlin
