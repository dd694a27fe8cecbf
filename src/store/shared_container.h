#pragma once

#include <QSettings>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace tavlin {

// The running application as the store sees it: its property list (the configuration's keys), the folder
// that holds its localisation tables (velmora_<code>.qm) and whether it runs as an extension.
struct AppBundle {
    QVariantMap info;
    QString path = QStringLiteral(":/i18n");
    bool isExtension = false;

    // The application's own bundle; an empty property list until `setMain` is called at start-up.
    static AppBundle main();
    static void setMain(AppBundle bundle);
};

// The shared application-group container and the two candidate data folders. On Linux the group container
// is the application's folder in the XDG data home ($XDG_DATA_HOME/velmora), and the store lives right in it,
// where a Linux user looks for it; the group identifier still decides whether there is a group. The user
// defaults are INI files in the XDG config home. Nothing is cached: every call reads the bundle and the
// environment again.
namespace SharedContainer {

inline constexpr const char* infoPlistKey = "TavlinAppGroup";
// The group container's folder in the XDG data home.
inline constexpr const char* containerFolderName = "velmora";
// The data folder inside the application's own data folder (earlier builds).
inline constexpr const char* legacyFolderName = "Tavlin";

// The application's folder in the XDG data home (`velmora`, not created here); empty when there is no data home.
QString applicationFolder();

// The group identifier the bundle declares: text, trimmed of blanks at both ends (not of line breaks);
// no value when missing, not text, blank, or holding an unexpanded build variable "$(".
std::optional<QString> groupIdentifier(const AppBundle& bundle);
// The group container: the application's folder in the XDG data home. No value without an identifier, or
// when the identifier could not name one folder (a path separator, "." or "..").
std::optional<QString> groupContainerURL(const AppBundle& bundle);
// The data folder of the group container: the container itself (not created here).
std::optional<QString> groupDataDirectory(const AppBundle& bundle);
QString dataDirectory(const QString& container);
// The application's own data folder (created when missing) with "Tavlin" appended (not created).
// Throws std::filesystem::filesystem_error when it cannot be found or created.
QString legacyDataDirectory();

// The application's standard user defaults: `defaults.conf` in the settings folder (`velmora` in the XDG config
// home), where every settings file of this device lives. The folder is made with mode 0700 and each file with
// mode 0600, whatever the umask. A settings folder that is not this user's or that the group or others may
// write to is refused, said once as a warning: the settings then live in memory until the process ends.
// So is a settings file that is no regular file (a FIFO is never waited on, a symbolic link is neither followed
// nor replaced: it stays as it is), is above the size limit or cannot be read. The file is read and written by
// our own code (platform/settings_file.h), never opened by Qt; one of another user or that this user may not
// write is read, not replaced, and told.
std::unique_ptr<QSettings> standardDefaults();
// The user defaults of the bundle's application group (`<group identifier>.conf` in the settings folder, moved
// there from the config home where earlier versions kept it); the standard ones when there is no group
// identifier or its file cannot be used.
std::unique_ptr<QSettings> groupDefaults(const AppBundle& bundle);

// Removes the lock files of the settings folder's files that no process holds. A run that ended in the middle
// of saving settings (a crash, a kill, a power cut) can leave one behind empty, and every later save would
// wait for it to age for 30 s, on whichever thread saves. For the one running instance at its start, before it
// saves anything: no other process saves these files then.
void removeStaleSettingsLocks();

}  // namespace SharedContainer

}  // namespace tavlin
