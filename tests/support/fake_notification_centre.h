#pragma once

#include <QString>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/notification_centre.h"

namespace tavlin::testsupport {

// An in-memory notification centre: requests are kept in a list, nothing is shown. Tests set the
// authorisation and the prompt's answer, make `add` fail, and deliver or click requests by hand.
class FakeNotificationCentre : public NotificationCentre {
public:
    Authorization authorization = Authorization::authorized;
    bool promptAnswer = true;                   // what the person answers when asked
    std::optional<QString> promptFailure;       // the question cannot be asked
    std::optional<NotificationError> failAdds;  // every add fails with this
    int prompts = 0;                            // how often the person was asked
    int adds = 0;                               // successful adds
    bool applicationActive = false;
    std::vector<NotificationRequest> delivered;  // fired requests, in order

    Authorization authorizationStatus() const override { return authorization; }

    QCoro::Task<bool> requestAuthorization() override {
        if (authorization != Authorization::notDetermined) co_return authorization == Authorization::authorized;
        if (promptFailure) throw NotificationError::failed(*promptFailure);
        ++prompts;
        authorization = promptAnswer ? Authorization::authorized : Authorization::denied;
        co_return promptAnswer;
    }

    void add(const NotificationRequest& request) override {
        if (failAdds) throw *failAdds;
        if (authorization == Authorization::denied) throw NotificationError::notAllowed();
        ++adds;
        const auto found = find(request.identifier);
        if (found != pending_.end())
            *found = request;
        else
            pending_.push_back(request);
    }

    std::vector<PendingNotification> pendingRequests() const override {
        std::vector<PendingNotification> out;
        for (const auto& request : pending_) {
            std::optional<QDateTime> next;
            if (request.trigger.kind == NotificationTrigger::Kind::once) next = request.trigger.fireAt;
            out.push_back({request, next});
        }
        return out;
    }

    void removePending(const QStringList& identifiers) override {
        std::erase_if(pending_, [&](const auto& request) { return identifiers.contains(request.identifier); });
    }

    // The identifiers of the pending requests, in order.
    QStringList pendingIdentifiers() const {
        QStringList out;
        for (const auto& request : pending_) out << request.identifier;
        return out;
    }
    const NotificationRequest* pending(const QString& identifier) const {
        const auto found = std::find_if(pending_.begin(), pending_.end(),
                                        [&](const auto& request) { return request.identifier == identifier; });
        return found == pending_.end() ? nullptr : &*found;
    }

    // Fires a pending request as the desktop would: a once request leaves the list.
    void fire(const QString& identifier) {
        const auto found = find(identifier);
        if (found == pending_.end()) return;
        const NotificationRequest request = *found;
        if (!request.trigger.repeats()) pending_.erase(found);
        delivered.push_back(request);
        if (applicationActive) Q_EMIT presentedInForeground(request);
    }
    // The person acts on a delivered notification.
    void respond(const NotificationRequest& request, const QString& action = NotificationResponse::defaultAction) {
        Q_EMIT responded(NotificationResponse{request.identifier, action, request.content});
    }

private:
    std::vector<NotificationRequest>::iterator find(const QString& identifier) {
        return std::find_if(pending_.begin(), pending_.end(),
                            [&](const auto& request) { return request.identifier == identifier; });
    }
    std::vector<NotificationRequest> pending_;
};

}  // namespace tavlin::testsupport
