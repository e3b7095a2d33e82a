#pragma once

#include "web/auth/IConsoleRightsConnector.h"

namespace console
{

class IKorvanOrvelConnector;

// The management console connector as the console authorisation providers see it.
class ConsoleRightsConnector : public web::IConsoleRightsConnector
{
public:
    explicit ConsoleRightsConnector(IKorvanOrvelConnector& connector) : m_connector(connector) {}

    std::optional<int> getExtendedAccessRightsSupport() const override;
    utils::Ticks getRequestTimeout() const override;
    std::future<std::vector<UserUuid>> getEnabledUsers() override;
    std::future<taliso::UserAuthorizationInfo> getUserAuthorizationInfo(const web::SignOnInfo& info) override;
    std::future<std::pair<std::string, utils::TimePoint>> getOneTimeToken(const UserUuid& user) override;
    void forgetUserSession(const UserUuid& user) override;

private:
    IKorvanOrvelConnector& m_connector;
};

}  // namespace console
