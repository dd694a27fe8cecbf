#include "app/single_instance.h"

#include "platform/private_folder.h"

#include <chrono>
#include <thread>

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

CommandAnswer forward(const Paths& paths, const AppCommand& command, int waitMs, bool* unanswered) {
    if (unanswered) *unanswered = false;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    const QJsonObject message = command.toMessage();
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        const auto result = InstanceClient::send(paths.socket, message, int(std::max<long long>(left, 1)));
        switch (result.status) {
        case InstanceClient::Result::Status::answered:
            if (const auto answer = CommandAnswer::fromMessage(result.answer)) return *answer;
            return {1, QStringLiteral("velmora: the running instance gave an answer that makes no sense")};
        case InstanceClient::Result::Status::noAnswer:
            if (unanswered) *unanswered = true;
            return {1, QStringLiteral("velmora: the running instance did not answer (%1)").arg(result.error)};
        case InstanceClient::Result::Status::noInstance:
            break;
        }
        if (Clock::now() >= deadline) {
            return {1, QStringLiteral("velmora: the running instance does not listen (%1)").arg(result.error)};
        }
        // The running instance holds the lock but is not listening yet: it is still starting up.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace tavlin::SingleInstance
