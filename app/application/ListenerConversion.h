#pragma once

#include <optional>

#include "app/application/ListenerSettings.h"
#include "web/server/ListenerConfiguration.h"

namespace application
{

// The listener records of the configuration snapshot as the HTTP servers take them.
web::ListenerConfiguration toListenerConfiguration(const ListenerSettings& settings);
// securityLevel: Common.OpenSslSecurityLevel as read; nothing keeps OpenSSL's default.
web::SecureListenerConfiguration toSecureListenerConfiguration(const SecureListenerSettings& settings,
                                                               std::optional<int> securityLevel);

}  // namespace application
