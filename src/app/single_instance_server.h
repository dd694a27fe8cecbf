#pragma once

#include "app/command_router.h"
#include "app/single_instance.h"
#include "platform/instance_channel.h"

#include <memory>

namespace tavlin::SingleInstance {

// The first instance's server on the socket, routing known commands to `router` (which must outlive it);
// none with the reason in `error` when it cannot listen.
std::unique_ptr<InstanceServer> serve(const Paths& paths, CommandRouter& router,
                                      InstanceServer::Environment environment = InstanceServer::defaultEnvironment(),
                                      QString* error = nullptr);

}  // namespace tavlin::SingleInstance
