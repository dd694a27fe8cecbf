/*
 * Copies passwords to the clipboard for a limited time, and finds and starts an installed password
 * manager. A copy is marked as secret and starts a timer, at whose end the clipboard is emptied if
 * it still holds that copy. Starting a manager goes from locating its desktop entry, through
 * reading the Exec line, to splitting that into a program and its arguments; a failure at any step
 * ends in false.
 */
#include "account/password_clipboard.h"

#include "platform/regular_file.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>

namespace tavlin {

PasswordClipboard::PasswordClipboard(QClipboard* clipboard, Clock& clock, QObject* parent)
    : QObject(parent), clipboard_(clipboard), clock_(clock) {}

PasswordClipboard& PasswordClipboard::shared() {
    // Created on the first call, which must come after the application object exists. The
    // application is its parent and deletes it, so it must not be used after that.
    static PasswordClipboard* instance = new PasswordClipboard(QGuiApplication::clipboard(), Clock::system(), qApp);
    return *instance;
}

// The caller owns the result until it gives it to the clipboard, which takes ownership.
QMimeData* PasswordClipboard::mimeFor(const QString& password) {
    auto* data = new QMimeData;
    data->setText(password);
    data->setData(QString::fromLatin1(managerHintFormat), QByteArrayLiteral("secret"));
    return data;
}

bool PasswordClipboard::isMarkedSecret(const QMimeData* data) {
    return data && data->data(QString::fromLatin1(managerHintFormat)) == QByteArrayLiteral("secret");
}

void PasswordClipboard::copy(const QString& password) {
    // Only the clipboard: the selection is what a middle click pastes anywhere, and it has no hint.
    clipboard_->setMimeData(mimeFor(password), QClipboard::Clipboard);
    copied_ = password;
    // Replacing the timer drops the one from an earlier copy, so the full 60 seconds count from
    // the latest password.
    timer_ = clock_.singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(clearAfter));
    connect(timer_.get(), &ClockTimer::fired, this, &PasswordClipboard::clearIfStillOurs);
}

void PasswordClipboard::clearIfStillOurs() {
    timer_.reset();
    const QMimeData* data = clipboard_->mimeData(QClipboard::Clipboard);
    // Both the hint and the text must match, so anything copied in the meantime stays, even the
    // same text copied without the hint.
    if (data && isMarkedSecret(data) && data->text() == copied_) clipboard_->clear(QClipboard::Clipboard);
    copied_.clear();
}

QString PasswordManager::installedEntry() {
    static const char* const known[] = {"org.gnome.seahorse.Application.desktop", "seahorse.desktop",
                                        "org.kde.kwalletmanager5.desktop", "kwalletmanager5.desktop",
                                        "org.keepassxc.KeePassXC.desktop"};
    // The order decides when several are installed: the first entry found wins.
    for (const char* name : known) {
        const QString path = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, QString::fromLatin1(name));
        if (!path.isEmpty()) return path;
    }
    return {};
}

// Splits with quotes respected and drops lone field codes, as no file is passed: "app --open %U"
// becomes "app" and "--open".
QStringList PasswordManager::command(const QString& exec) {
    QStringList parts;
    for (const QString& part : QProcess::splitCommand(exec)) {
        if (part.size() == 2 && part.startsWith(QLatin1Char('%'))) continue;  // a field code
        parts << part;
    }
    return parts;
}

QString PasswordManager::execOf(QByteArrayView entry) {
    bool inEntry = false;
    for (QByteArrayView line : entry.toByteArray().split('\n')) {
        line = line.trimmed();
        if (line.startsWith('[')) {
            // Exec lines also occur in other groups, such as those of desktop actions, and only
            // the main group's counts.
            inEntry = line == "[Desktop Entry]";
        } else if (inEntry && line.startsWith("Exec")) {
            const QByteArrayView rest = line.sliced(4).trimmed();
            // Skips longer keys that merely begin with Exec, while "Exec = app" with spaces is
            // accepted.
            if (!rest.startsWith('=')) continue;
            // The escapes of a desktop entry's text: \s, \n, \t, \r and \\.
            const QString value = QString::fromUtf8(rest.sliced(1).trimmed());
            QString text;
            for (qsizetype i = 0; i < value.size(); ++i) {
                // A backslash at the very end has nothing to escape and is kept. An unlisted
                // escape yields just its character.
                if (value[i] != QLatin1Char('\\') || i + 1 == value.size()) {
                    text += value[i];
                    continue;
                }
                const QChar next = value[++i];
                text += next == QLatin1Char('s')   ? QLatin1Char(' ')
                        : next == QLatin1Char('n') ? QLatin1Char('\n')
                        : next == QLatin1Char('t') ? QLatin1Char('\t')
                        : next == QLatin1Char('r') ? QLatin1Char('\r')
                                                   : next;
            }
            return text;
        }
    }
    return {};
}

bool PasswordManager::open() {
    const QString entry = installedEntry();
    if (entry.isEmpty()) return false;
    // Opened as a regular file only (a FIFO put there is never waited on), and only as large as a desktop file is.
    const std::optional<QByteArray> bytes =
        RegularFile::read(entry, RegularFile::Links::follow, static_cast<RegularFile::Found*>(nullptr), entrySizeLimit);
    if (!bytes) return false;
    const QStringList parts = command(execOf(*bytes));
    // Also covers an entry without an Exec line, whose empty string splits into no parts.
    if (parts.isEmpty()) return false;
    // Started directly, never through a shell.
    return QProcess::startDetached(parts.front(), parts.mid(1));
}

}  // namespace tavlin
