#pragma once

#include <functional>

#include "events/stored/IStoredEventsSource.h"

class IReporting;
namespace dbc
{
class ISqlStatementsHandler;
}  // namespace dbc
namespace utils
{
class ConfigurationManager;
}
namespace dbc
{
class IConnectionManager;
}
namespace cloudutils
{
class IModuleInfoCache;
}

namespace application
{

// Reads stored events whole (their own data, their processes, their images' metadata) on the calling
// thread's connection; what the store holds of modules refreshes the shared module information.
class StoredEventsSource final : public events::IStoredEventsSource
{
public:
    // configuration and moduleInfo may be null: default settings, no refresh.
    StoredEventsSource(IReporting& reporting, dbc::IConnectionManager& connections,
                       const dbc::ISqlStatementsHandler& statements, const utils::ConfigurationManager* configuration,
                       cloudutils::IModuleInfoCache* moduleInfo);

    bool read(const std::function<bool(da::StoredEventsAccess& events)>& work) override;

private:
    IReporting& m_reporting;
    dbc::IConnectionManager& m_connections;
    const dbc::ISqlStatementsHandler& m_statements;
    const utils::ConfigurationManager* m_configuration;
    cloudutils::IModuleInfoCache* m_moduleInfo;
};

}  // namespace application
