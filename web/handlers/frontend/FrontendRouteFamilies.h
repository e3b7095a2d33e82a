#pragma once

#include <memory>

#include "web/handlers/HandlerData.h"

class IReporting;
namespace da
{
class IActionHistoryData;
class IAlarmDashboardsData;
class IAlarmDetailsData;
class IAlarmFloodData;
class IAlarmLookupsData;
class IAlarmObjectsData;
class IAlarmRecordsData;
class IAutoExclusionsData;
class IBackgroundTasksData;
class IBlockedHashesData;
class IComputersData;
class IConsoleSyncData;
class IConsoleUsersData;
class IDatabaseServerData;
class IDiagnosticTasksData;
class IEventSearchData;
class IExclusionTemplatesData;
class IHashBlockingData;
class IIncidentGraphData;
class IModuleDetailsData;
class IModuleInformationData;
class IObjectAccessGroupsData;
class IObjectTagsData;
class IObjectTargetsData;
class IPerformanceStatsData;
class IProcessTreesData;
class IProcessesData;
class IPurgeData;
class IStoredRulesData;
class ITelemetryData;
class IWebhooksData;
}  // namespace da
namespace dbc
{
class IConnectionManager;
}
namespace utils
{
class ITimeSource;
}  // namespace utils

namespace web
{

class RunningRequestsRegistry;
class FrontendRouteContext;
struct FrontendConsoleServices;
class FrontendAboutRoutes;
class FrontendActionHistoryRoutes;
class FrontendAlarmDetailRoutes;
class FrontendAlarmListRoutes;
class FrontendAlarmMarkingRoutes;
class FrontendAmsiRoutes;
class FrontendComputerEventRoutes;
class FrontendComputerRoutes;
class FrontendDashboardGridRoutes;
class FrontendDashboardStatisticRoutes;
class FrontendDatabaseOperationRoutes;
class FrontendDiagnosticRoutes;
class FrontendDownloadRoutes;
class FrontendExclusionProposalRoutes;
class FrontendHashRoutes;
class FrontendLearningModeRoutes;
class FrontendModuleEventRoutes;
class FrontendModuleRoutes;
class FrontendModuleSafetyRoutes;
class FrontendProcessActionRoutes;
class FrontendProcessModuleRoutes;
class FrontendProcessRoutes;
class FrontendProcessTreeRoutes;
class FrontendRemediationRoutes;
class FrontendRuleMatchingTaskRoutes;
class FrontendSandboxRoutes;
class FrontendScriptRoutes;
class FrontendSearchTaskRoutes;
class FrontendServerStatisticRoutes;
class FrontendSessionRoutes;
class FrontendShellRoutes;
class FrontendTagRoutes;
class FrontendTargetRoutes;
class FrontendTaskRoutes;
class FrontendUserSettingRoutes;
class FrontendWebhookRoutes;

// The web console's route families over one shared context, each family built with the families whose
// bodies it shares. The routes bind each family's members; the families live as long as this object.
class FrontendRouteFamilies
{
public:
    // Every area one of the families calls; each family keeps the areas of its own routes.
    using Data =
        HandlerData<da::IActionHistoryData, da::IAlarmDashboardsData, da::IAlarmDetailsData, da::IAlarmFloodData,
                    da::IAlarmLookupsData, da::IAlarmObjectsData, da::IAlarmRecordsData, da::IAutoExclusionsData,
                    da::IBackgroundTasksData, da::IBlockedHashesData, da::IComputersData, da::IConsoleSyncData,
                    da::IConsoleUsersData, da::IDatabaseServerData, da::IDiagnosticTasksData, da::IEventSearchData,
                    da::IExclusionTemplatesData, da::IHashBlockingData, da::IIncidentGraphData, da::IModuleDetailsData,
                    da::IModuleInformationData, da::IObjectAccessGroupsData, da::IObjectTagsData,
                    da::IObjectTargetsData, da::IPerformanceStatsData, da::IProcessTreesData, da::IProcessesData,
                    da::IPurgeData, da::IStoredRulesData, da::ITelemetryData, da::IWebhooksData>;

    // time dates what the routes create.
    FrontendRouteFamilies(IReporting& reporting, Data data, RunningRequestsRegistry& running,
                          dbc::IConnectionManager& connections, const utils::ITimeSource& time);
    // With the console services; without them the routes that need them answer 503.
    FrontendRouteFamilies(IReporting& reporting, Data data, RunningRequestsRegistry& running,
                          dbc::IConnectionManager& connections, const utils::ITimeSource& time,
                          const FrontendConsoleServices& services);
    ~FrontendRouteFamilies();
    FrontendRouteFamilies(const FrontendRouteFamilies&) = delete;
    FrontendRouteFamilies& operator=(const FrontendRouteFamilies&) = delete;

    FrontendDatabaseOperationRoutes& databaseOperation() const { return *m_databaseOperation; }
    FrontendSessionRoutes& session() const { return *m_session; }
    FrontendDiagnosticRoutes& diagnostic() const { return *m_diagnostic; }
    FrontendTargetRoutes& target() const { return *m_target; }
    FrontendWebhookRoutes& webhook() const { return *m_webhook; }
    FrontendComputerRoutes& computer() const { return *m_computer; }
    FrontendComputerEventRoutes& computerEvent() const { return *m_computerEvent; }
    FrontendModuleSafetyRoutes& moduleSafety() const { return *m_moduleSafety; }
    FrontendModuleRoutes& module() const { return *m_module; }
    FrontendModuleEventRoutes& moduleEvent() const { return *m_moduleEvent; }
    FrontendHashRoutes& hash() const { return *m_hash; }
    FrontendRemediationRoutes& remediation() const { return *m_remediation; }
    FrontendProcessRoutes& process() const { return *m_process; }
    FrontendProcessActionRoutes& processAction() const { return *m_processAction; }
    FrontendProcessModuleRoutes& processModule() const { return *m_processModule; }
    FrontendProcessTreeRoutes& processTree() const { return *m_processTree; }
    FrontendAlarmListRoutes& alarmList() const { return *m_alarmList; }
    FrontendAlarmMarkingRoutes& alarmMarking() const { return *m_alarmMarking; }
    FrontendDashboardStatisticRoutes& dashboardStatistic() const { return *m_dashboardStatistic; }
    FrontendDashboardGridRoutes& dashboardGrid() const { return *m_dashboardGrid; }
    FrontendAlarmDetailRoutes& alarmDetail() const { return *m_alarmDetail; }
    FrontendExclusionProposalRoutes& exclusionProposal() const { return *m_exclusionProposal; }
    FrontendUserSettingRoutes& userSetting() const { return *m_userSetting; }
    FrontendShellRoutes& shell() const { return *m_shell; }
    FrontendAboutRoutes& about() const { return *m_about; }
    FrontendActionHistoryRoutes& actionHistory() const { return *m_actionHistory; }
    FrontendServerStatisticRoutes& serverStatistic() const { return *m_serverStatistic; }
    FrontendTagRoutes& tag() const { return *m_tag; }
    FrontendScriptRoutes& script() const { return *m_script; }
    FrontendTaskRoutes& task() const { return *m_task; }
    FrontendSearchTaskRoutes& searchTask() const { return *m_searchTask; }
    FrontendRuleMatchingTaskRoutes& ruleMatchingTask() const { return *m_ruleMatchingTask; }
    FrontendAmsiRoutes& amsi() const { return *m_amsi; }
    FrontendSandboxRoutes& sandbox() const { return *m_sandbox; }
    FrontendDownloadRoutes& download() const { return *m_download; }
    FrontendLearningModeRoutes& learningMode() const { return *m_learningMode; }

private:
    FrontendRouteFamilies(IReporting& reporting, const Data& data, RunningRequestsRegistry& running,
                          dbc::IConnectionManager& connections, const utils::ITimeSource& time,
                          const FrontendConsoleServices* services);

    std::unique_ptr<const FrontendRouteContext> m_context;
    std::unique_ptr<FrontendDatabaseOperationRoutes> m_databaseOperation;
    std::unique_ptr<FrontendSessionRoutes> m_session;
    std::unique_ptr<FrontendDiagnosticRoutes> m_diagnostic;
    std::unique_ptr<FrontendTargetRoutes> m_target;
    std::unique_ptr<FrontendWebhookRoutes> m_webhook;
    std::unique_ptr<FrontendComputerRoutes> m_computer;
    std::unique_ptr<FrontendComputerEventRoutes> m_computerEvent;
    std::unique_ptr<FrontendModuleSafetyRoutes> m_moduleSafety;
    std::unique_ptr<FrontendModuleRoutes> m_module;
    std::unique_ptr<FrontendModuleEventRoutes> m_moduleEvent;
    std::unique_ptr<FrontendHashRoutes> m_hash;
    std::unique_ptr<FrontendRemediationRoutes> m_remediation;
    std::unique_ptr<FrontendProcessRoutes> m_process;
    std::unique_ptr<FrontendProcessActionRoutes> m_processAction;
    std::unique_ptr<FrontendProcessModuleRoutes> m_processModule;
    std::unique_ptr<FrontendProcessTreeRoutes> m_processTree;
    std::unique_ptr<FrontendAlarmListRoutes> m_alarmList;
    std::unique_ptr<FrontendAlarmMarkingRoutes> m_alarmMarking;
    std::unique_ptr<FrontendDashboardStatisticRoutes> m_dashboardStatistic;
    std::unique_ptr<FrontendDashboardGridRoutes> m_dashboardGrid;
    std::unique_ptr<FrontendAlarmDetailRoutes> m_alarmDetail;
    std::unique_ptr<FrontendExclusionProposalRoutes> m_exclusionProposal;
    std::unique_ptr<FrontendUserSettingRoutes> m_userSetting;
    std::unique_ptr<FrontendShellRoutes> m_shell;
    std::unique_ptr<FrontendAboutRoutes> m_about;
    std::unique_ptr<FrontendActionHistoryRoutes> m_actionHistory;
    std::unique_ptr<FrontendServerStatisticRoutes> m_serverStatistic;
    std::unique_ptr<FrontendTagRoutes> m_tag;
    std::unique_ptr<FrontendScriptRoutes> m_script;
    std::unique_ptr<FrontendTaskRoutes> m_task;
    std::unique_ptr<FrontendSearchTaskRoutes> m_searchTask;
    std::unique_ptr<FrontendRuleMatchingTaskRoutes> m_ruleMatchingTask;
    std::unique_ptr<FrontendAmsiRoutes> m_amsi;
    std::unique_ptr<FrontendSandboxRoutes> m_sandbox;
    std::unique_ptr<FrontendDownloadRoutes> m_download;
    std::unique_ptr<FrontendLearningModeRoutes> m_learningMode;
};

}  // namespace web
