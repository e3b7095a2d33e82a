/*
 * Builds the route families of the web console once and keeps them for as long as this object
 * lives. Both public constructors end in a third one, which takes the console services as a
 * pointer that may be null. That one makes the shared context first, then each family with the
 * context, mostly the database areas, and the services it uses. Some families hold references to
 * others, so the order of the assignments matters: hash before remediation, remediation before
 * sandbox, module safety and hash before process modules, dashboard statistics before the
 * dashboard grid.
 */
#include "web/handlers/frontend/FrontendRouteFamilies.h"

#include <memory>
#include <type_traits>

#include "db/access/IActionHistoryData.h"
#include "db/access/IAlarmDashboardsData.h"
#include "db/access/IAlarmDetailsData.h"
#include "db/access/IAlarmFloodData.h"
#include "db/access/IAlarmLookupsData.h"
#include "db/access/IAlarmObjectsData.h"
#include "db/access/IAlarmRecordsData.h"
#include "db/access/IAutoExclusionsData.h"
#include "db/access/IBackgroundTasksData.h"
#include "db/access/IBlockedHashesData.h"
#include "db/access/IComputersData.h"
#include "db/access/IConsoleSyncData.h"
#include "db/access/IConsoleUsersData.h"
#include "db/access/IDatabaseServerData.h"
#include "db/access/IDiagnosticTasksData.h"
#include "db/access/IEventSearchData.h"
#include "db/access/IExclusionTemplatesData.h"
#include "db/access/IHashBlockingData.h"
#include "db/access/IIncidentGraphData.h"
#include "db/access/IModuleDetailsData.h"
#include "db/access/IModuleInformationData.h"
#include "db/access/IObjectAccessGroupsData.h"
#include "db/access/IObjectTagsData.h"
#include "db/access/IObjectTargetsData.h"
#include "db/access/IPerformanceStatsData.h"
#include "db/access/IProcessTreesData.h"
#include "db/access/IProcessesData.h"
#include "db/access/IPurgeData.h"
#include "db/access/IStoredRulesData.h"
#include "db/access/ITelemetryData.h"
#include "db/access/IWebhooksData.h"
#include "web/handlers/FrontendConsoleServices.h"
#include "web/handlers/frontend/FrontendAboutRoutes.h"
#include "web/handlers/frontend/FrontendActionHistoryRoutes.h"
#include "web/handlers/frontend/FrontendAlarmDetailRoutes.h"
#include "web/handlers/frontend/FrontendAlarmListRoutes.h"
#include "web/handlers/frontend/FrontendAlarmMarkingRoutes.h"
#include "web/handlers/frontend/FrontendAmsiRoutes.h"
#include "web/handlers/frontend/FrontendComputerEventRoutes.h"
#include "web/handlers/frontend/FrontendComputerRoutes.h"
#include "web/handlers/frontend/FrontendDashboardGridRoutes.h"
#include "web/handlers/frontend/FrontendDashboardStatisticRoutes.h"
#include "web/handlers/frontend/FrontendDatabaseOperationRoutes.h"
#include "web/handlers/frontend/FrontendDiagnosticRoutes.h"
#include "web/handlers/frontend/FrontendDownloadRoutes.h"
#include "web/handlers/frontend/FrontendExclusionProposalRoutes.h"
#include "web/handlers/frontend/FrontendHashRoutes.h"
#include "web/handlers/frontend/FrontendLearningModeRoutes.h"
#include "web/handlers/frontend/FrontendModuleEventRoutes.h"
#include "web/handlers/frontend/FrontendModuleRoutes.h"
#include "web/handlers/frontend/FrontendModuleSafetyRoutes.h"
#include "web/handlers/frontend/FrontendProcessActionRoutes.h"
#include "web/handlers/frontend/FrontendProcessModuleRoutes.h"
#include "web/handlers/frontend/FrontendProcessRoutes.h"
#include "web/handlers/frontend/FrontendProcessTreeRoutes.h"
#include "web/handlers/frontend/FrontendRemediationRoutes.h"
#include "web/handlers/frontend/FrontendRouteContext.h"
#include "web/handlers/frontend/FrontendRuleMatchingTaskRoutes.h"
#include "web/handlers/frontend/FrontendSandboxRoutes.h"
#include "web/handlers/frontend/FrontendScriptRoutes.h"
#include "web/handlers/frontend/FrontendSearchTaskRoutes.h"
#include "web/handlers/frontend/FrontendServerStatisticRoutes.h"
#include "web/handlers/frontend/FrontendSessionRoutes.h"
#include "web/handlers/frontend/FrontendShellRoutes.h"
#include "web/handlers/frontend/FrontendTagRoutes.h"
#include "web/handlers/frontend/FrontendTargetRoutes.h"
#include "web/handlers/frontend/FrontendTaskRoutes.h"
#include "web/handlers/frontend/FrontendUserSettingRoutes.h"
#include "web/handlers/frontend/FrontendWebhookRoutes.h"

namespace web
{

// Without console services: nullptr can only match the pointer overload, since a reference cannot
// bind to it. The families are built all the same, with empty collaborators.
FrontendRouteFamilies::FrontendRouteFamilies(IReporting& reporting, Data data, RunningRequestsRegistry& running,
                                             dbc::IConnectionManager& connections, const utils::ITimeSource& time)
    : FrontendRouteFamilies(reporting, data, running, connections, time, nullptr)
{
}

// With console services: their address is passed on, and the context and several families keep
// pointers into the object, so the services must outlive this one.
FrontendRouteFamilies::FrontendRouteFamilies(IReporting& reporting, Data data, RunningRequestsRegistry& running,
                                             dbc::IConnectionManager& connections, const utils::ITimeSource& time,
                                             const FrontendConsoleServices& services)
    : FrontendRouteFamilies(reporting, data, running, connections, time, &services)
{
}

// The context is made in the initializer list because each family built in the body takes a
// reference to it. Its three service pointers are all null without services, which makes its
// access() and grid() throw and its startTiming() return nothing.
FrontendRouteFamilies::FrontendRouteFamilies(IReporting& reporting, const Data& data, RunningRequestsRegistry& running,
                                             dbc::IConnectionManager& connections, const utils::ITimeSource& time,
                                             const FrontendConsoleServices* services)
    : m_context(std::make_unique<const FrontendRouteContext>(reporting, time, services ? &services->access : nullptr,
                                                             services ? services->grid : nullptr,
                                                             services ? services->telemetry : nullptr))
{
    // Each family gets the services it uses; without the console services every one of them is empty.
    const auto pick = [services](auto member) {
        using Value = std::remove_cvref_t<decltype(services->*member)>;
        // Returns a copy of the service member, or a value-initialized one without services: a
        // null pointer for remediations, an empty function for isStaffAccount. The remove_cvref_t
        // above is needed because the member expression has a reference type, and a reference
        // could not be value-initialized. That expression stands inside decltype and is not
        // evaluated, so a null services pointer does no harm there.
        return services ? Value(services->*member) : Value{};
    };
    // Refers to the heap object that m_context owns; replacing m_context later would leave the
    // families with a dangling reference.
    const FrontendRouteContext& context = *m_context;
    using S = FrontendConsoleServices;
    // The only family that gets the running requests and the connection manager.
    m_databaseOperation = std::make_unique<FrontendDatabaseOperationRoutes>(context, data, running, connections);
    // access is passed as an address, not through pick, which would return a temporary copy whose
    // address could not be kept. The family thus works on the services' own object, or has null
    // without services.
    m_session = std::make_unique<FrontendSessionRoutes>(
        context, data,
        FrontendSessionRoutes::Collaborators{.access = services ? &services->access : nullptr,
                                             .asyncRequests = pick(&S::asyncRequests)});
    // rulesChanged goes by address as well, so the family uses the services' own object, while the
    // password and the temporary root are picked as values.
    m_diagnostic = std::make_unique<FrontendDiagnosticRoutes>(
        context, data,
        FrontendDiagnosticRoutes::Collaborators{.rulesChanged = services ? &services->rulesChanged : nullptr,
                                                .archivePassword = pick(&S::archivePassword),
                                                .temporaryRoot = pick(&S::temporaryRoot)});
    // Gets the same access pointer as the session family, beside the one already in the shared
    // context.
    m_target = std::make_unique<FrontendTargetRoutes>(
        context, data, FrontendTargetRoutes::Collaborators{.access = services ? &services->access : nullptr});
    m_webhook = std::make_unique<FrontendWebhookRoutes>(context, data);
    m_computer = std::make_unique<FrontendComputerRoutes>(
        context, data, FrontendComputerRoutes::Collaborators{.oneTimeToken = pick(&S::oneTimeToken)});
    // storedEvents goes to four families: this one, module events, process actions and alarm
    // details. A change of its type or meaning touches them all.
    m_computerEvent = std::make_unique<FrontendComputerEventRoutes>(
        context, data, FrontendComputerEventRoutes::Collaborators{.storedEvents = pick(&S::storedEvents)});
    // Must exist before m_processModule, which takes a reference to it.
    m_moduleSafety = std::make_unique<FrontendModuleSafetyRoutes>(
        context, data, FrontendModuleSafetyRoutes::Collaborators{.moduleSafety = pick(&S::moduleSafety)});
    m_module = std::make_unique<FrontendModuleRoutes>(context, data);
    m_moduleEvent = std::make_unique<FrontendModuleEventRoutes>(
        context, data,
        FrontendModuleEventRoutes::Collaborators{.storedEvents = pick(&S::storedEvents),
                                                 .eventFilterRules = pick(&S::eventFilterRules)});
    // Must exist before m_remediation and m_processModule, which both dereference this pointer
    // when they are built.
    m_hash = std::make_unique<FrontendHashRoutes>(
        context, data,
        FrontendHashRoutes::Collaborators{.dispatchBlockHash = pick(&S::dispatchBlockHash),
                                          .queueModuleReputation = pick(&S::queueModuleReputation),
                                          .waitForModuleReputation = pick(&S::waitForModuleReputation),
                                          .isStaffAccount = pick(&S::isStaffAccount),
                                          .staffTags = pick(&S::staffTags)});
    // Takes the hash family by reference, as its block-hash route for incidents forwards there. It
    // gets the same isStaffAccount and staffTags as the hash family, so both tell staff accounts
    // from customers by the same test. Without services remediations is null and its routes answer
    // 503.
    m_remediation = std::make_unique<FrontendRemediationRoutes>(
        context, data, *m_hash,
        FrontendRemediationRoutes::Collaborators{.remediations = pick(&S::remediations),
                                                 .isStaffAccount = pick(&S::isStaffAccount),
                                                 .staffTags = pick(&S::staffTags)});
    m_process = std::make_unique<FrontendProcessRoutes>(context, data);
    m_processAction = std::make_unique<FrontendProcessActionRoutes>(
        context, data, FrontendProcessActionRoutes::Collaborators{.storedEvents = pick(&S::storedEvents)});
    // Built on two families made above; dereferencing either pointer before its assignment would
    // be undefined behaviour.
    m_processModule = std::make_unique<FrontendProcessModuleRoutes>(context, data, *m_moduleSafety, *m_hash);
    // Needs no collaborators: the context and its database areas are enough.
    m_processTree = std::make_unique<FrontendProcessTreeRoutes>(context, data);
    // Gets the context alone and no database areas.
    m_alarmList = std::make_unique<FrontendAlarmListRoutes>(context);
    // Picks isStaffAccount like the hash and remediation families, but is given no staffTags.
    m_alarmMarking = std::make_unique<FrontendAlarmMarkingRoutes>(
        context, data,
        FrontendAlarmMarkingRoutes::Collaborators{.isStaffAccount = pick(&S::isStaffAccount),
                                                  .configuration = pick(&S::configuration)});
    // Must be assigned before m_dashboardGrid below. It shares waitForModuleReputation with the
    // hash family.
    m_dashboardStatistic = std::make_unique<FrontendDashboardStatisticRoutes>(
        context, data,
        FrontendDashboardStatisticRoutes::Collaborators{.refreshModuleEventsStats = pick(&S::refreshModuleEventsStats),
                                                        .configuration = pick(&S::configuration),
                                                        .requiredDatabaseSizeGiB = pick(&S::requiredDatabaseSizeGiB),
                                                        .waitForModuleReputation = pick(&S::waitForModuleReputation)});
    // Has no database areas passed to it; beside the context it gets a reference to the statistics
    // family built just before.
    m_dashboardGrid = std::make_unique<FrontendDashboardGridRoutes>(context, *m_dashboardStatistic);
    m_alarmDetail = std::make_unique<FrontendAlarmDetailRoutes>(
        context, data,
        FrontendAlarmDetailRoutes::Collaborators{.ruleBodies = pick(&S::ruleBodies),
                                                 .storedEvents = pick(&S::storedEvents),
                                                 .authentication = pick(&S::authentication),
                                                 .configuration = pick(&S::configuration)});
    m_exclusionProposal = std::make_unique<FrontendExclusionProposalRoutes>(context, data);
    m_userSetting = std::make_unique<FrontendUserSettingRoutes>(
        context, data, FrontendUserSettingRoutes::Collaborators{.configuration = pick(&S::configuration)});
    // Gets no database areas, only the context and picked services.
    m_shell = std::make_unique<FrontendShellRoutes>(
        context, FrontendShellRoutes::Collaborators{.configuration = pick(&S::configuration),
                                                    .shell = pick(&S::shell),
                                                    .authentication = pick(&S::authentication)});
    // Gets the users area alone instead of the whole data, so its database access is limited to
    // what data.users() returns.
    m_about = std::make_unique<FrontendAboutRoutes>(context, data.users(),
                                                    FrontendAboutRoutes::Collaborators{.modules = pick(&S::modules)});
    // Picks the same oneTimeToken member as the computer family.
    m_actionHistory = std::make_unique<FrontendActionHistoryRoutes>(
        context, data,
        FrontendActionHistoryRoutes::Collaborators{.probelogs = pick(&S::probelogs),
                                                   .oneTimeToken = pick(&S::oneTimeToken)});
    m_serverStatistic = std::make_unique<FrontendServerStatisticRoutes>(
        context, data,
        FrontendServerStatisticRoutes::Collaborators{.configuration = pick(&S::configuration),
                                                     .purgeProgress = pick(&S::purgeProgress)});
    m_tag = std::make_unique<FrontendTagRoutes>(context, data,
                                                FrontendTagRoutes::Collaborators{.tagsChanged = pick(&S::tagsChanged)});
    m_script = std::make_unique<FrontendScriptRoutes>(context, data);
    // The three task families, this one and the two after it, pick the same usersTasks member, so
    // what changes there changes for all of them.
    m_task = std::make_unique<FrontendTaskRoutes>(
        context, data, FrontendTaskRoutes::Collaborators{.usersTasks = pick(&S::usersTasks)});
    m_searchTask = std::make_unique<FrontendSearchTaskRoutes>(
        context, data, FrontendSearchTaskRoutes::Collaborators{.usersTasks = pick(&S::usersTasks)});
    // Besides usersTasks this one gets eventsStorageDays, which is value-initialized like any
    // other picked member when there are no services.
    m_ruleMatchingTask = std::make_unique<FrontendRuleMatchingTaskRoutes>(
        context, data,
        FrontendRuleMatchingTaskRoutes::Collaborators{.eventsStorageDays = pick(&S::eventsStorageDays),
                                                      .usersTasks = pick(&S::usersTasks)});
    // Uses downloadArchivePassword, a different member from the archivePassword of the diagnostic
    // family, though both share temporaryRoot. Mixing the two up may still compile, so check the
    // names when editing.
    m_amsi = std::make_unique<FrontendAmsiRoutes>(
        context, data,
        FrontendAmsiRoutes::Collaborators{.downloadArchivePassword = pick(&S::downloadArchivePassword),
                                          .temporaryRoot = pick(&S::temporaryRoot)});
    // Holds a reference to the remediation family, so it must come after it. It also gets
    // remediations itself, the same member that m_remediation was given.
    m_sandbox = std::make_unique<FrontendSandboxRoutes>(
        context, data, *m_remediation,
        FrontendSandboxRoutes::Collaborators{.remediations = pick(&S::remediations),
                                             .configuration = pick(&S::configuration)});
    m_download = std::make_unique<FrontendDownloadRoutes>(
        context, data, FrontendDownloadRoutes::Collaborators{.downloads = pick(&S::downloads)});
    m_learningMode = std::make_unique<FrontendLearningModeRoutes>(context, data);
}

// Defined here, where the headers above make the family types complete: destroying a unique_ptr
// needs the full type of what it owns.
FrontendRouteFamilies::~FrontendRouteFamilies() = default;

}  // namespace web
