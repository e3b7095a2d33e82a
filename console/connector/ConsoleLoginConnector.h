#pragma once

#include "web/auth/IConsoleLoginConnector.h"

namespace console
{

class IKorvanOrvelConnector;

// The management console connector as the console's authentication provider sees it: each call waits for the
// console at most the connector's request time-out.
class ConsoleLoginConnector : public web::IConsoleLoginConnector
{
public:
    explicit ConsoleLoginConnector(IKorvanOrvelConnector& connector) : m_connector(connector) {}

    web::BasicUserInfo getBasicUserInfo(const web::AuthenticationInfo& info, utils::Ticks tokenLifetime) override;
    std::string getOneTimeToken(const UserUuid& user) override;

private:
    IKorvanOrvelConnector& m_connector;
};

}  // namespace console
