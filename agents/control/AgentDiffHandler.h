#pragma once

#include <memory>

#include "db/access/DataAreaSupplier.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

class IReporting;
namespace da
{
class IRulesVersionsData;
}  // namespace da
namespace groups
{
class IMachineDirectory;
}
namespace rules
{
class ITargetsForRulesAndExclusionsHandler;
}
namespace utils
{
class ConfigurationManager;
struct MachineKey;
}  // namespace utils
namespace web
{
class IConnection;
}  // namespace web

namespace control_channel
{

// The agents' diff routes: the rules, exclusions, module safe flags and module tags changed after the
// version an agent holds. The routes that name the computer leave out the bodies (or the safe flag) of the
// entries that do not apply to it. Every request is answered on the thread that received it; nothing is kept
// between requests.
class AgentDiffHandler
{
public:
    // The versions are read from the supplier's objects, one for each request.
    AgentDiffHandler(IReporting& reporting, da::DataAreaSupplier<da::IRulesVersionsData> versions,
                     rules::ITargetsForRulesAndExclusionsHandler& targets, groups::IMachineDirectory& machines,
                     const utils::ConfigurationManager& configuration);

    web::HttpReply getRulesDiff(const web::HttpRequest& request, web::HttpRequestBodyView body,
                                std::shared_ptr<web::IConnection> connection);
    web::HttpReply getRulesDiffForMachine(const web::HttpRequest& request, web::HttpRequestBodyView body,
                                          std::shared_ptr<web::IConnection> connection);
    web::HttpReply getExclusionsDiff(const web::HttpRequest& request, web::HttpRequestBodyView body,
                                     std::shared_ptr<web::IConnection> connection);
    web::HttpReply getExclusionsDiffForMachine(const web::HttpRequest& request, web::HttpRequestBodyView body,
                                               std::shared_ptr<web::IConnection> connection);
    web::HttpReply getModuleSafeFlagsDiff(const web::HttpRequest& request, web::HttpRequestBodyView body,
                                          std::shared_ptr<web::IConnection> connection);
    web::HttpReply getModuleSafeFlagsDiffForMachine(const web::HttpRequest& request, web::HttpRequestBodyView body,
                                                    std::shared_ptr<web::IConnection> connection);
    web::HttpReply getModulesTagsDiff(const web::HttpRequest& request, web::HttpRequestBodyView body,
                                      std::shared_ptr<web::IConnection> connection);

private:
    enum class DataSet
    {
        Rules,
        Exclusions,
        SafeFlags,
        ModulesTags
    };

    web::HttpReply answer(DataSet set, const web::HttpRequest& request, bool forMachine);
    web::HttpReply answerVersion(DataSet set, const web::HttpRequest& request, const utils::MachineKey* machine);

    IReporting& m_reporting;
    da::DataAreaSupplier<da::IRulesVersionsData> m_versions;
    rules::ITargetsForRulesAndExclusionsHandler& m_targets;
    groups::IMachineDirectory& m_machines;
    const utils::ConfigurationManager& m_configuration;
};

}  // namespace control_channel
