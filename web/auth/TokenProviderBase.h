#pragma once

#include <string>

#include "common/utils/Ticks.h"
#include "web/auth/TokenProvider.h"

class IReporting;
namespace utils
{
class ConfigurationManager;
class ITimeSource;
}  // namespace utils

namespace web
{

// What the token providers share: the log sink, the settings, the clock and the purge interval
// (Server.SessionsPurgeInterval, else the subclass's default).
class TokenProviderBase : public TokenProvider
{
public:
    // The display name of an API client: ClientNameSubstitution.<user uuid> when configured, else the
    // token's "client_id" (which must exist either way).
    static std::string getClientName(const utils::ConfigurationManager& configuration, const jwt::Token& token);

protected:
    TokenProviderBase(IReporting& reporting, const utils::ConfigurationManager& configuration, utils::ITimeSource& time,
                      utils::Ticks defaultPurgeInterval);

    IReporting& m_reporting;
    const utils::ConfigurationManager& m_configuration;
    utils::ITimeSource& m_time;
    const utils::Ticks m_purgeInterval;
};

}  // namespace web
