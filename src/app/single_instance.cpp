/*
 * Settles which start is the instance and carries a command from a later start to it.
 * Paths::forUser names the lock and the socket, elect tries the lock, and send delivers over the
 * socket when another process holds it. The recorded address is a second way to a socket, for
 * starts whose own runtime folder leads elsewhere.
 */
#include "app/single_instance.h"

#include "platform/private_folder.h"
#include "platform/regular_file.h"
#include "records/outside_text.h"
#include "store/shared_container.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSaveFile>
#include <QTextStream>

#include <unistd.h>

namespace tavlin::SingleInstance {

Paths Paths::in(const QString& folder) {
    return {folder, folder + QStringLiteral("/instance.lock"), folder + QStringLiteral("/instance.sock")};
}

std::optional<Paths> Paths::forUser(QString* error) {
    const auto base = PrivateFolder::runtimeBase(error);
    if (!base) return std::nullopt;
    const auto folder = PrivateFolder::ensure(*base, QStringLiteral("velmora"), error);
    if (!folder) return std::nullopt;
    return in(*folder);
}

// Null alone does not say why: StartDecision::decide reads null with an empty `error` as a lock
// already held, and null with a text as a failure.
std::unique_ptr<InstanceLock> elect(const Paths& paths, QString* error) {
    return InstanceLock::tryAcquire(paths.lockFile, error);
}

Sent send(const Paths& paths, const AppCommand& command, int waitMs) {
    // A caller's remaining time can be zero or below; -20 becomes 1, so one attempt is still made.
    const auto result = InstanceClient::send(paths.socket, command.toMessage(), std::max(waitMs, 1));
    Sent sent;
    switch (result.status) {
        case InstanceClient::Result::Status::answered:
            if (const auto answer = CommandAnswer::fromMessage(result.answer)) {
                sent.status = Sent::Status::answered;
                sent.answer = *answer;
                // What the instance says beside its answer (files it does not use) goes to standard error at once.
                for (const QJsonValue warning : result.answer.value(QLatin1String("warnings")).toArray()) {
                    const QString text = OutsideText::withoutControls(warning.toString(), OutsideText::Breaks::asSpace,
                                                                      OutsideText::Marks::drop);
                    if (!text.isEmpty()) QTextStream(stderr) << "velmora: " << text << '\n';
                }
            } else {
                // The instance did reply, so the command may have been carried out; noInstance
                // would let the caller report that nothing was done.
                sent.status = Sent::Status::unanswered;
            }
            break;
        case InstanceClient::Result::Status::noAnswer:
            sent.status = Sent::Status::unanswered;
            break;
        case InstanceClient::Result::Status::noInstance:
            sent.status = Sent::Status::noInstance;
            break;
    }
    return sent;
}

QString recordFile() {
    const QString folder = SharedContainer::applicationFolder();
    if (folder.isEmpty()) return {};
    return QDir(folder).filePath(QStringLiteral("instance.address"));
}

void recordSocket(const QString& socket) {
    const QString path = recordFile();
    if (path.isEmpty() || !PrivateFolder::isPrivate(QFileInfo(path).absolutePath())) return;
    // The record is replaced only at commit, so a reader finds the old address or the whole new
    // one, and a failed write leaves the old one.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QFile::encodeName(socket));
    file.commit();
}

// The record can outlive its instance. Nothing here tests whether anyone listens; send finds that
// out.
std::optional<QString> recordedSocket() {
    const QString path = recordFile();
    if (path.isEmpty() || !PrivateFolder::isPrivate(QFileInfo(path).absolutePath())) return std::nullopt;
    RegularFile::Found found;
    const std::optional<QByteArray> bytes = RegularFile::read(path, RegularFile::Links::refuse, &found, 4096);
    if (!bytes || found.owner != ::getuid()) return std::nullopt;
    const QString socket = QFile::decodeName(*bytes);
    // An empty record is not absolute and is refused, and so is "/run/a/../b/instance.sock", which
    // cleans to "/run/b/instance.sock".
    if (!QDir::isAbsolutePath(socket) || QDir::cleanPath(socket) != socket) return std::nullopt;
    // Only a socket no one else could have put there.
    if (!PrivateFolder::isPrivate(QFileInfo(socket).absolutePath())) return std::nullopt;
    return socket;
}

}  // namespace tavlin::SingleInstance
