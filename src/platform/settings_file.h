#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QSettings>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace tavlin {

// A settings file (INI, as QSettings writes it) read and written by our own code on the regular-file helper, so
// that nothing opened by path can hold the program: QSettings opens its file and its lock by path at every save
// and at quit, and a FIFO put there while the program runs would block it for good.
namespace SettingsText {

// The most a settings file of ours may hold: a few hundred keys of short values; what is larger is not used.
inline constexpr qint64 sizeLimit = 1024 * 1024;

// The INI text QSettings writes for these top-level keys ([General]), followed by `otherSections` as they stand
// (see iniOtherSections). Reading it with iniTopLevelKeys gives the keys back.
QByteArray iniText(const QVariantMap& keys, QByteArrayView otherSections = {});

// Writes `bytes` into a new file beside `path` (mode 0600) and renames it into place: whoever reads the file sees
// the old content or the new, never a part, and whatever stood at the name itself (not followed) is replaced.
// None when done, else the errno and why.
struct Failure {
    int error = 0;
    QString reason;
};
std::optional<Failure> replace(const QString& path, QByteArrayView bytes);

}  // namespace SettingsText

// Settings kept in one file: a QSettings whose values live in memory only (Qt never opens anything for it) and
// that this class reads from and writes into its file. Every such object of one file in the process shares its
// values, as QSettings objects of one file do. The file is read when the first object of it is made; an object's
// changes are written (merged into what the file holds then, as QSettings merges) in the event loop's next turn
// after a change, at `save` and when the object goes. A file that is not a regular file, is above `sizeLimit` or
// cannot be read is neither used nor written; one of another user or that this user may not write is read but
// not replaced; each is told once through UnusedFiles. For one thread at a time, as QSettings.
class SettingsFile : public QSettings {
public:
    // The settings of the file at `path`, read now.
    explicit SettingsFile(const QString& path);
    ~SettingsFile() override;

    // Settings named `name` that live in memory until the process ends: nothing is read or written.
    static std::unique_ptr<QSettings> inMemory(const QString& name);

    // The file these settings are kept in (empty for settings in memory).
    const QString& path() const { return path_; }
    // Whether the file could be read at the latest look (a regular file of its size limit, or none yet).
    bool readable() const { return readable_; }

    // Writes the changes made through any object of this file into it now.
    void save();

protected:
    bool event(QEvent* event) override;

private:
    struct InMemory {};
    SettingsFile(const QString& name, InMemory);
    void synchronise();

    QString path_;
    bool readable_ = true;
};

namespace Settings {

// Writes the changes of `settings` into its file now: a SettingsFile saves itself; any other QSettings syncs.
void save(QSettings& settings);
// The file `settings` are kept in: the SettingsFile's path, else the QSettings' own file name.
QString path(const QSettings& settings);

}  // namespace Settings

}  // namespace tavlin
