#pragma once

#include <QByteArrayView>

#include "platform/clock.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QClipboard;
class QMimeData;

namespace tavlin {

// Puts a password on the clipboard the careful way: marked as a secret for clipboard managers
// ("x-kde-passwordManagerHint" = "secret", so they neither show nor keep it), only on the clipboard (never in
// the X11 selection), and taken off again `clearAfter` later when it is still what the clipboard holds.
// GUI thread.
class PasswordClipboard : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds clearAfter{60};
    static constexpr const char* managerHintFormat = "x-kde-passwordManagerHint";

    // `clipboard` and `clock` must outlive this object.
    PasswordClipboard(QClipboard* clipboard, Clock& clock, QObject* parent = nullptr);
    // The application's clipboard on the system clock.
    static PasswordClipboard& shared();

    // The clipboard contents for a password: the plain text and the secret hint.
    static QMimeData* mimeFor(const QString& password);
    // Whether contents carry the secret hint.
    static bool isMarkedSecret(const QMimeData* data);

    void copy(const QString& password);

private:
    void clearIfStillOurs();

    QClipboard* clipboard_;
    Clock& clock_;
    QString copied_;
    std::unique_ptr<ClockTimer> timer_;
};

// The desktop's password manager, found among the installed applications (a desktop entry of a known
// manager: GNOME Passwords and Keys, KWallet Manager, KeePassXC); none when none is installed.
struct PasswordManager {
    // Starts the installed manager; false when none is installed or it could not be started.
    static bool open();
    // The desktop entry file of the first installed manager; empty when none.
    static QString installedEntry();
    // The program and arguments of a desktop entry's Exec line, without its field codes (%f, %U, …).
    static QStringList command(const QString& exec);
    // The Exec line of a desktop entry's [Desktop Entry] group, its escapes read; empty when it has none.
    static QString execOf(QByteArrayView entry);
    // The most a desktop entry file is read of: larger ones are not used.
    static constexpr qint64 entrySizeLimit = 64 * 1024;
};

}  // namespace tavlin
