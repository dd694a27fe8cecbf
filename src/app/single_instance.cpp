#include "app/single_instance.h"

#include "platform/private_folder.h"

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

std::unique_ptr<InstanceLock> elect(const Paths& paths, QString* error) {
    return InstanceLock::tryAcquire(paths.lockFile, error);
}

Sent send(const Paths& paths, const AppCommand& command, int waitMs) {
    const auto result = InstanceClient::send(paths.socket, command.toMessage(), std::max(waitMs, 1));
    Sent sent;
    switch (result.status) {
    case InstanceClient::Result::Status::answered:
        if (const auto answer = CommandAnswer::fromMessage(result.answer)) {
            sent.status = Sent::Status::answered;
            sent.answer = *answer;
        } else {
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

}  // namespace tavlin::SingleInstance
