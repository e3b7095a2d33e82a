#pragma once

#include <string>

class IReporting;

namespace jwt
{
class Token;
}  // namespace jwt

namespace microservice
{

// Whether a notification's token is the cloud service account's: its "client_id" claim, else its "sub" claim,
// equals the expected identity. An empty expectation admits nobody. A refusal is logged with the route name.
bool isNotificationCaller(const jwt::Token& token, const std::string& expected, IReporting& reporting,
                          const char* route);

}  // namespace microservice
