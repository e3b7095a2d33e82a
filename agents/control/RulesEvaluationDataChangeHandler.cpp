#include "agents/control/RulesEvaluationDataChangeHandler.h"

#include <utility>

#include <fmt/format.h>

#include "agents/control/DetectionRulesJob.h"
#include "agents/control/IControlHandler.h"
#include "common/reporting/IReporting.h"
#include "db/access/IRulesVersionsData.h"

namespace control_channel
{

RulesEvaluationDataChangeHandler::RulesEvaluationDataChangeHandler(
    IReporting& reporting, da::DataAreaSupplier<da::IRulesVersionsData> versions)
    : m_reporting(reporting), m_versions(std::move(versions))
{
}

bool RulesEvaluationDataChangeHandler::rulesEvaluationDataChanged()
{
    std::lock_guard lock(m_mutex);
    return submit();
}

bool RulesEvaluationDataChangeHandler::setControlHandler(IControlHandler* controlHandler)
{
    std::lock_guard lock(m_mutex);
    m_controlHandler = controlHandler;
    return submit();
}

bool RulesEvaluationDataChangeHandler::submit()
{
    if (!m_controlHandler)
        return false;
    const std::shared_ptr<da::IRulesVersionsData> dataAccess = m_versions();
    std::vector<RulesDataVersion> versions;
    versions.push_back({"rulesVersion", dataAccess->getCurrentRulesRevision()});
    versions.push_back({"exclusionsVersion", dataAccess->getExclusionsVersion()});
    versions.push_back({"moduleSafeFlagsVersion", dataAccess->getModulesSafeFlagsVersion()});
    versions.push_back({"modulesTagsVersion", dataAccess->getCurrentTagsObjectsRevision()});
    std::string items;
    for (const auto& item : versions)
        items += fmt::format("{}{}={}", items.empty() ? "" : ", ", item.name, item.version);
    m_reporting.debug("New version of rules evaluation data detected: {}", items);
    m_controlHandler->submitJob(IControlHandler::allComputers, jobName,
                                DetectionRulesJob(m_reporting, std::move(versions)));
    return true;
}

}  // namespace control_channel
