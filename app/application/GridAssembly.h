#pragma once

#include <memory>

class IReporting;
namespace dbc
{
class ISqlStatementsHandler;
}  // namespace dbc
namespace web
{
class VirtualUsersManager;
}  // namespace web
namespace utils
{
class ConfigurationManager;
}
namespace da
{
class IDataAccessFactory;
}  // namespace da
namespace dbc
{
class IConnectionManager;
}
namespace groups
{
class IGroupsManager;
}
namespace json_generator
{
class CsvExporter;
class JsonGeneratorQueryWrapper;
}  // namespace json_generator
namespace web
{
class AuthenticationProvider;
class AuthorizationProvider;
class HandlerCapabilityJsonGenerator;
class RunningRequestsRegistry;
class SessionDataCache;
}  // namespace web

namespace application
{

// The grid query engine of the web console's lists and what the handlers share with it: one session cache,
// one engine with the grid queries of `queries.cfg` (in the folder Server.QueriesRoot), one registry of
// running list requests (the web console handler's cancellation route looks them up), one CSV exporter, and
// the grid capability the handlers are built with.
class GridAssembly
{
public:
    struct Collaborators
    {
        IReporting& reporting;
        const utils::ConfigurationManager& configuration;
        da::IDataAccessFactory& dataAccess;
        dbc::IConnectionManager& connections;
        const dbc::ISqlStatementsHandler& statements;
        groups::IGroupsManager& groups;
        web::AuthorizationProvider& authorization;
        web::AuthenticationProvider& authentication;
        // May be null.
        const web::VirtualUsersManager* virtualUsers = nullptr;
    };

    // std::runtime_error naming the file, the line and the query when `queries.cfg` does not load.
    explicit GridAssembly(const Collaborators& collaborators);
    ~GridAssembly();
    GridAssembly(const GridAssembly&) = delete;
    GridAssembly& operator=(const GridAssembly&) = delete;

    web::SessionDataCache& sessions() const noexcept;
    json_generator::JsonGeneratorQueryWrapper& generator() const noexcept;
    web::RunningRequestsRegistry& runningRequests() const noexcept;
    json_generator::CsvExporter& csvExporter() const noexcept;
    web::HandlerCapabilityJsonGenerator& capability() const noexcept;

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

}  // namespace application
