/*
 * Joins the socket server to the command router, passing on each message with its reply callback.
 */
#include "app/single_instance_server.h"

namespace tavlin::SingleInstance {

std::unique_ptr<InstanceServer> serve(const Paths& paths, CommandRouter& router,
                                      InstanceServer::Environment environment, QString* error) {
    auto server = std::make_unique<InstanceServer>(std::move(environment));
    server->setHandler([&router](const QJsonObject& message, InstanceServer::Reply reply) {
        return router.routeMessage(message, std::move(reply));
    });
    // The handler is in place before listening starts, so the first message already finds it.
    if (!server->listen(paths.socket, error)) return nullptr;
    return server;
}

}  // namespace tavlin::SingleInstance
