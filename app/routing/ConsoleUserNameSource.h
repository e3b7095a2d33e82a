#pragma once

#include <future>
#include <string>

#include "web/handlers/IConsoleUserNameSource.h"

namespace console
{
class IKorvanOrvelConnector;
}

namespace application
{

// The handlers' questions for user names, answered by the management console connector.
class ConsoleUserNameSource final : public web::IConsoleUserNameSource
{
public:
    explicit ConsoleUserNameSource(console::IKorvanOrvelConnector& connector) : m_connector(connector) {}

    std::future<std::string> getUserName(const boost::uuids::uuid& user) override;

private:
    console::IKorvanOrvelConnector& m_connector;
};

}  // namespace application
