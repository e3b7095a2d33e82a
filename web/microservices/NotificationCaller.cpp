/*
 * Checks a notification token's claims against the configured identity and logs each refusal.
 */
#include "web/microservices/NotificationCaller.h"

#include "common/reporting/IReporting.h"
#include "web/auth/Token.h"

namespace microservice
{

bool isNotificationCaller(const jwt::Token& token, const std::string& expected, IReporting& reporting,
                          const char* route)
{
    const auto& claims = token.claims();
    auto caller = claims.getOptional<std::string>("client_id");
    // "sub" is read only when "client_id" is absent: with client_id "a", sub "b" and "b" expected,
    // the caller is refused.
    if (!caller)
        caller = claims.getOptional<std::string>("sub");
    if (!expected.empty() && caller && *caller == expected)
        return true;
    reporting.error("A notification on {} came from a caller other than the cloud service account; ignored", route);
    return false;
}

}  // namespace microservice
