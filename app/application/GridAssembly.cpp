#include "app/application/GridAssembly.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>

#include "agents/downloads/DownloadsDirectory.h"
#include "common/config/ConfigurationManager.h"
#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/Ticks.h"
#include "db/access/DataAreaSupplier.h"
#include "db/access/IDataAccessFactory.h"
#include "db/groups/IGroupsManager.h"
#include "db/manager/IConnectionManager.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "web/access/ProviderGroupAccess.h"
#include "web/auth/AuthenticationProvider.h"
#include "web/auth/AuthorizationProvider.h"
#include "web/grid/CsvExporter.h"
#include "web/grid/JsonGeneratorError.h"
#include "web/grid/JsonGeneratorQueryWrapper.h"
#include "web/grid/RunningRequestsRegistry.h"
#include "web/grid/SessionDataCache.h"
#include "web/handlers/AuthenticationProfileSource.h"
#include "web/handlers/HandlerAccessContext.h"
#include "web/handlers/HandlerCapabilityJsonGenerator.h"

namespace application::grid_assembly_detail
{

// Three hours, the console session's default life.
constexpr utils::Ticks kDefaultSessionExpiry{108'000'000'000};

// The name of the query whose item starts on or before the line, for the start's error line; empty when
// the file cannot tell.
std::string queryNameAt(const std::filesystem::path& file, std::uint64_t line)
{
    try
    {
        std::ifstream in(file);
        utils::JsonValuePtr root;
        utils::JsonValue::parseStream(root, in, true);
        const utils::JsonValuePtr items = root->asObject().find("queryItems");
        if (!items || !items->isArray())
            return {};
        std::string name;
        for (const utils::JsonValuePtr& item : items->asArray().elements())
        {
            if (!item || item->line() > line)
                break;
            const utils::JsonValuePtr member = item->isObject() ? item->asObject().find("name") : nullptr;
            name = member && member->isString() ? member->text() : std::string();
        }
        return name;
    }
    catch (const std::exception&)
    {
        return {};
    }
}

std::unique_ptr<json_generator::JsonGeneratorQueryWrapper> loadQueries(const GridAssembly::Collaborators& parts,
                                                                       web::SessionDataCache& sessions)
{
    // The grid queries ship beside the statement catalogue.
    const std::filesystem::path root = parts.configuration.getPathAtPath(
        "Server.QueriesRoot", parts.configuration.getPathAtPath("Common.StatementsRoot", "FrontendQueries"));
    const std::filesystem::path file = root / json_generator::JsonGeneratorQueryWrapper::kQueriesFileName;
    try
    {
        return std::make_unique<json_generator::JsonGeneratorQueryWrapper>(
            parts.reporting, parts.groups, parts.configuration, parts.statements, parts.virtualUsers, sessions,
            utils::defaultTimeSource(), root);
    }
    catch (const json_generator::JsonGeneratorError& e)
    {
        const std::string name = e.line() != 0 ? queryNameAt(file, e.line()) : std::string();
        throw std::runtime_error("The grid queries in " + file.string() + " cannot be loaded" +
                                 (name.empty() ? std::string() : " (query \"" + name + "\")") + ". " + e.describe());
    }
    catch (const std::exception& e)
    {
        throw std::runtime_error("The grid queries in " + file.string() + " cannot be loaded. " + e.what());
    }
}

}  // namespace application::grid_assembly_detail

namespace application
{

struct GridAssembly::Parts
{
    web::ProviderGroupAccess groupAccess;
    web::AuthenticationProfileSource profiles;
    web::SessionDataCache sessions;
    std::unique_ptr<json_generator::JsonGeneratorQueryWrapper> generator;
    web::RunningRequestsRegistry runningRequests;
    std::unique_ptr<web::HandlerCapabilityJsonGenerator> capability;
    // An export that runs uses everything above: the exporter goes first and waits for it.
    json_generator::CsvExporter csvExporter;

    explicit Parts(const Collaborators& parts)
        : groupAccess(parts.authorization),
          profiles(parts.authentication),
          sessions(parts.configuration.getDurationAtPath("Server.FrontendSessionExpirationInterval",
                                                         grid_assembly_detail::kDefaultSessionExpiry),
                   utils::defaultTimeSource()),
          generator(grid_assembly_detail::loadQueries(parts, sessions)),
          csvExporter(parts.reporting, utils::defaultTimeSource())
    {
        capability =
            std::make_unique<web::HandlerCapabilityJsonGenerator>(web::HandlerCapabilityJsonGenerator::Collaborators{
                da::supplyDataInLanguage(parts.dataAccess),
                web::HandlerAccessContext{parts.groups, groupAccess, groupAccess}, parts.reporting, parts.configuration,
                profiles, *generator, parts.connections, runningRequests, csvExporter, sessions, parts.virtualUsers,
                agents::getDownloadsDirectory(parts.configuration)});
    }
};

GridAssembly::GridAssembly(const Collaborators& collaborators) : m_parts(std::make_unique<Parts>(collaborators)) {}

GridAssembly::~GridAssembly() = default;

web::SessionDataCache& GridAssembly::sessions() const noexcept
{
    return m_parts->sessions;
}

json_generator::JsonGeneratorQueryWrapper& GridAssembly::generator() const noexcept
{
    return *m_parts->generator;
}

web::RunningRequestsRegistry& GridAssembly::runningRequests() const noexcept
{
    return m_parts->runningRequests;
}

json_generator::CsvExporter& GridAssembly::csvExporter() const noexcept
{
    return m_parts->csvExporter;
}

web::HandlerCapabilityJsonGenerator& GridAssembly::capability() const noexcept
{
    return *m_parts->capability;
}

}  // namespace application
