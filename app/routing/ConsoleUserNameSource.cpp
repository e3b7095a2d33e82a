/*
 * Passes the connector's future on without waiting, so waiting and handling failures stored in it
 * fall to the caller.
 */
#include "app/routing/ConsoleUserNameSource.h"

#include "console/connector/IKorvanOrvelConnector.h"

namespace application
{

std::future<std::string> ConsoleUserNameSource::getUserName(const boost::uuids::uuid& user)
{
    return m_connector.getUserName(console::IKorvanOrvelConnector::UserUuid(user));
}

}  // namespace application
