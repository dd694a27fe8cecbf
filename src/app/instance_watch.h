#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>

#include <optional>
#include <utility>

namespace tavlin {

// Follows the files a running instance stands on, through the file system's change notices on the folders on
// their way: the store's database file and the instance's socket. Either is "gone" once its path no longer
// names the file it named when followed (removed with its folder, by hand or by `rm -rf`, or made anew).
// GUI thread.
class InstanceWatch : public QObject {
    Q_OBJECT
public:
    explicit InstanceWatch(QObject* parent = nullptr);

    // Follows the file at `path` as it is now; a file that is not there now counts as gone at the next notice.
    void followStore(const QString& path);
    void followSocket(const QString& path);

Q_SIGNALS:
    // Told once per file followed.
    void storeGone();
    void socketGone();
    // After each notice, once the above are told: something on the way of a file followed changed.
    void changed();

private:
    struct Followed {
        QString path;
        std::optional<std::pair<quint64, quint64>> identity;  // device and inode when followed
        bool told = false;
    };
    void follow(Followed& followed, const QString& path);
    void watchFolders(const QString& path);
    void check();
    static bool gone(const Followed& followed);

    QFileSystemWatcher watcher_;
    Followed store_;
    Followed socket_;
};

}  // namespace tavlin
