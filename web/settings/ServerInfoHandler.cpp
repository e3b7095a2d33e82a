#include "web/settings/ServerInfoHandler.h"
#include "web/settings/JsonSwitch.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "common/serialization/JsonSerializer.h"
#include "common/utils/ProductIdentity.h"
#include "db/access/IConfigurationData.h"
#include "db/access/IRuleActionsData.h"
#include "web/handlers/FeatureSwitch.h"
#include "web/settings/ServerSettingsVocabulary.h"

namespace web
{

namespace
{

struct Named
{
    const char* name;
    std::int64_t value;
};

struct Right
{
    const char* name;
    const char* group;
    int type;
};

// The console's numbers of the enumerations it shows and sends back.
constexpr Named kAlarmEventTypes[] = {
    {"UNKNOWN_ALARM", 0},           {"RULE_ACTIVATED", 1},   {"MALWARE_FOUND_ON_DISK", 2},
    {"MALWARE_FOUND_IN_MEMORY", 3}, {"EXPLOIT_DETECTED", 4}, {"FIREWALL_DETECTION", 5},
    {"HIPS_DETECTION", 6},          {"BLOCKED_ADDRESS", 7},  {"CRYPTO_BLOCKER_DETECTION", 8}};
constexpr Named kAlarmResolutionTypes[] = {{"Unknown", 0},
                                           {"ResolvedManually", 1},
                                           {"ResolvedByExclusion", 2},
                                           {"ResolvedAsInvalidDetection", 3},
                                           {"ResolvedByMendrix", 4},
                                           {"ResolvedAutomatically", 5},
                                           {"NotResolvedDueToMissingData", 6}};
constexpr Named kIntegrityLevels[] = {{"UNTRUSTED", 0}, {"LOW", 4096},     {"MEDIUM", 8192},
                                      {"HIGH", 12288},  {"SYSTEM", 16384}, {"PROTECTED_PROCESS", 20480}};
constexpr Named kOperations[] = {{"note", 0},
                                 {"created", 1},
                                 {"modified", 2},
                                 {"deleted", 3},
                                 {"enabled", 4},
                                 {"disabled", 5},
                                 {"unresolved", 10},
                                 {"resolved", 11},
                                 {"priorityChanged", 12},
                                 {"unsafe", 20},
                                 {"safe", 21},
                                 {"unbanned", 30},
                                 {"banned", 31},
                                 {"cleaned", 32},
                                 {"downloadStart", 35},
                                 {"downloadReady", 36},
                                 {"downloadRetry", 37},
                                 {"login", 40},
                                 {"logout", 41},
                                 {"kill", 50},
                                 {"submitToSandvault", 51},
                                 {"remediation", 60},
                                 {"probelogLog", 61},
                                 {"remoteConnect", 62},
                                 {"remoteDisconnect", 63},
                                 {"remoteCommand", 64},
                                 {"addedToRule", 70},
                                 {"removedFromRule", 71},
                                 {"stateChanged", 80},
                                 {"tagAttached", 90},
                                 {"tagDetached", 91},
                                 {"assigneeChanged", 100},
                                 {"statusChanged", 101},
                                 {"severityChanged", 104},
                                 {"objectAdded", 102},
                                 {"objectRemoved", 103},
                                 {"commentAdded", 110},
                                 {"commentUpdated", 111},
                                 {"commentDeleted", 112},
                                 {"accepted", 113},
                                 {"rejected", 114},
                                 {"notificationResolved", 115},
                                 {"usersActionsModified", 120},
                                 {"targetsModified", 121},
                                 {"accessGroupModified", 122}};
constexpr Named kOperationStatuses[] = {{"success", 0}, {"forbidden", 1}, {"failure", 2}};
constexpr Named kRemediationKinds[] = {
    {"killProcess", 1}, {"banHashes", 2},          {"forceSync", 5},   {"reboot", 3},
    {"scan", 6},        {"shutdown", 4},           {"probelogLog", 7}, {"isolate", 8},
    {"integrate", 9},   {"submitToSandvault", 10}, {"logout", 11}};
constexpr Named kDbObjects[] = {{"module", 0},
                                {"alarm", 1},
                                {"script", 2},
                                {"computer", 3},
                                {"process", 4},
                                {"rule", 5},
                                {"exclusion", 6},
                                {"task", 7},
                                {"blockedHash", 8},
                                {"user", 9},
                                {"setting", 10},
                                {"tag", 11},
                                {"processLoadedModule", 12},
                                {"incident", 13},
                                {"event", 14},
                                {"notification", 15},
                                {"moduleSafeFlag", 16},
                                {"commandLine", 17},
                                {"ipAddress", 18},
                                {"url", 19},
                                {"file", 20},
                                {"namedPipe", 21},
                                {"registryKey", 22},
                                {"genericObject", 23}};
constexpr Named kSettingsSections[] = {{"webCertificate", 1},
                                       {"serverCertificate", 2},
                                       {"certificateAuthorities", 3},
                                       {"serverPerformance", 4},
                                       {"database", 5},
                                       {"proxy", 6},
                                       {"misc", 7},
                                       {"caStoreClear", 8},
                                       {"logging", 9},
                                       {"remlink", 11},
                                       {"dataCollection", 12}};
constexpr Named kMachineIsolation[] = {{"notIsolated", 0}, {"isolated", 1}, {"isolatedByRule", 2}};
constexpr Named kIncidentSeverity[] = {{"low", 0}, {"medium", 1}, {"high", 2}};
constexpr Named kIncidentStatus[] = {
    {"open", 0}, {"inProgress", 1}, {"closed", 4}, {"deleted", 5}, {"waitingForInput", 7}};
constexpr Named kRuleActionTypes[] = {{"unknown", 0},
                                      {"triggerAlarm", 0x1},
                                      {"markAsScript", 0x2},
                                      {"hideCommandLine", 0x4},
                                      {"blockProcessExecutable", 0x8},
                                      {"cleanAndBlockProcessExecutable", 0x10},
                                      {"blockParentProcessExecutable", 0x20},
                                      {"cleanAndBlockParentProcessExecutable", 0x40},
                                      {"dropEvent", 0x80},
                                      {"storeEvent", 0x1000},
                                      {"isolateFromNetwork", 0x100},
                                      {"markAsCompromised", 0x200},
                                      {"killProcess", 0x400},
                                      {"killParentProcess", 0x800},
                                      {"shutdown", 0x2000},
                                      {"reboot", 0x4000},
                                      {"blockModule", 0x80000},
                                      {"cleanAndBlockModule", 0x100000},
                                      {"submitToSandvault", 0x8000},
                                      {"submitParentToSandvault", 0x10000},
                                      {"logout", 0x20000},
                                      {"reportIncident", 0x40000},
                                      {"markModuleSuspicious", 0x200000},
                                      {"blockProcessSuspiciousModules", 0x400000},
                                      {"cleanAndBlockProcessSuspiciousModules", 0x800000},
                                      {"submitModuleToSandvault", 0x1000000},
                                      {"markAsResolved", 0x2000000},
                                      {"increaseRiskScore", 0x4000000},
                                      {"increaseParentRiskScore", 0x8000000},
                                      {"killProcessDueToHighRiskScore", 0x10000000},
                                      {"killParentProcessDueToHighRiskScore", 0x20000000},
                                      {"dropProcess", 0x40000000},
                                      {"last", 0x40000000},
                                      {"usersActions", 0xDA6D78}};
constexpr Named kNotificationTypes[] = {{"automaticExclusion", 0},
                                        {"enableExclusionSuggestion", 1},
                                        {"repunetConnectivity", 2},
                                        {"purgeFailed", 3},
                                        {"fullDisk", 4},
                                        {"tooLargeEstimatedDbSize", 5},
                                        {"dbSettingOn", 6},
                                        {"automaticEventFilter", 7},
                                        {"fullDatabase", 8},
                                        {"detectionsMute", 9},
                                        {"rulesExclusionsUpdate", 10},
                                        {"warnOpenSslLowSecurityLevel", 11},
                                        {"warnOpenSslWeakSha1CertificateSignature", 12},
                                        {"deprecatedDbVersion", 13},
                                        {"unknown", 14}};
constexpr Named kNotificationStates[] = {{"active", 0},   {"accepted", 1},     {"rejected", 2}, {"resolved", 3},
                                         {"dontShow", 4}, {"autoResolved", 6}, {"unknown", 7}};
constexpr Named kMinSeverityScores[] = {{"information", 1}, {"warning", 40}, {"threat", 70}};
constexpr Named kMaxSeverityScores[] = {{"information", 39}, {"warning", 69}, {"threat", 100}};
constexpr Named kLocationTypes[] = {{"unknown", 0},     {"mspRoot", 1},   {"mspManager", 2}, {"mspCompany", 3},
                                    {"mspCustomer", 4}, {"mspShared", 5}, {"site", 6},       {"company", 7}};
constexpr Right kAccessRights[] = {{"AR_Change_Server_Settings", "00000000-0000-0000-7022-000000000001", 2},
                                   {"AR_Remediation_Module_Block", "00000000-0000-0000-7022-000000000006", 2},
                                   {"AR_Rule_Management", "00000000-0000-0000-7022-000000000018", 2},
                                   {"AR_Rule_Change_Enable", "00000000-0000-0000-7022-000000000019", 2},
                                   {"AR_Exclusion_Management", "00000000-0000-0000-7022-000000000022", 2},
                                   {"AR_Module_Change_Safe", "00000000-0000-0000-7022-000000000013", 2},
                                   {"AR_Groups_Computers_View", "00000000-0000-0000-7004-000000000000", 1}};
constexpr Named kIncidentStatusReasons[] = {
    {"canceled", 0}, {"falsePositive", 2}, {"truePositive", 3}, {"suspicious", 4}};
constexpr Named kIncidentObjectsVersions[] = {{"unspecified", 0}, {"references", 1}, {"legacy1", 2},
                                              {"legacy2", 3},     {"ecs", 4},        {"microservice", 0x7FFFFFFE}};
constexpr Named kSupportedLanguages[] = {{"EN_US", 0}, {"PL_PL", 1}, {"EN_JM", 2},
                                         {"JA_JP", 3}, {"UK_UA", 4}, {"ZH_CN", 5}};
constexpr Named kSandvaultStates[] = {{"queued", 0}, {"sent", 1}, {"failed", 2}};
constexpr Named kUserSystemClasses[] = {{"normal", 0}, {"special", 1}, {"system", 2}};

// Runs of consecutive opcodes: the first number and the names that follow it.
struct OpcodeRun
{
    std::int64_t first;
    std::vector<const char*> names;
};

const std::vector<OpcodeRun>& opcodeRuns()
{
    static const std::vector<OpcodeRun> runs = {
        {0, {"unknown"}},
        {1, {"createProcess", "processTerminate", "processDCStart", "processDCEnd", "processZombie", "processExecv"}},
        {10, {"createThread", "threadDCStart", "threadDCEnd", "terminateThread", "codeInjection", "openProcess"}},
        {20,
         {"fileIoSetInfo", "fileIoDelete", "fileIoRename", "fileIoControl", "fileIoRead", "fileIoWrite",
          "fileIoCreateNew", "fileIoCreate", "fileIoDeleteOnClose", "fileIoOpenTruncated"}},
        {30,
         {"tcpIpSend", "tcpIpReceive", "tcpIpConnect", "tcpIpDisconnect", "tcpIpRetransmit", "tcpIpAccept",
          "tcpIpReconnect", "tcpIpFail", "tcpIpCopy"}},
        {40, {"regOpenKey", "regCreateKey", "regDeleteKey", "regSetKeyValue", "regDeleteKeyValue", "eventsLost"}},
        {48,
         {"httpRequest",
          "regRenameKey",
          "moduleDrop",
          "dllLoadDC",
          "dllLoad",
          "dllLoadDynamic",
          "dnsResolve",
          "userLogin",
          "userLogout",
          "userActivated",
          "userDisabled",
          "userCreated",
          "userRemoved",
          "userAddedToGroup",
          "userRemovedFromGroup",
          "script",
          "wmiPersistence",
          "wmiExecution",
          "wmiQuery",
          "fileIoOpen",
          "fileIoCreatePipeNamed",
          "tcpIpProtocolIdentified",
          "loadDriver",
          "unloadDriver",
          "setFileAttribute",
          "systemApiCall",
          "multipleFilesChanged",
          "detection",
          "serviceInstalled",
          "serviceStarted",
          "serviceChanged",
          "serviceStopped",
          "serviceRemoved",
          "scheduledTaskAdded",
          "scheduledTaskStarted",
          "scheduledTaskChanged",
          "scheduledTaskRemoved",
          "virtualDiskMounted",
          "bitsJobAddFile",
          "deleteVolumeShadowCopy",
          "userRemoteLogin",
          "userRemoteLogout"}},
        {201, {"processCreated"}},
        {203, {"dcProcessStarted"}},
        {90, {"pnpDeviceConnected", "pnpDeviceDisconnected"}},
    };
    return runs;
}

// The column-filter categories the console names, in written order.
constexpr Named kColumnsFilters[] = {{"alarmUserType", 0},        {"alarmMalwareType", 1}, {"eventOpcode", 4},
                                     {"incidentSeverity", 5},     {"incidentStatus", 6},   {"notificationType", 8},
                                     {"incidentStatusReason", 12}};

template <std::size_t N>
void writeNamed(utils::JsonSerializer& json, const char* name, const Named (&values)[N])
{
    json.writeName(name).beginObject();
    for (const Named& value : values)
        json.writeName(value.name).writeNumber(value.value);
    json.endObject();
}

struct ColumnLength
{
    const char* table;
    std::vector<std::pair<const char*, unsigned>> columns;
};

void writeVersionInfo(utils::JsonSerializer& json, const utils::ConfigurationManager& configuration)
{
    const std::string_view full = utils::kProductFullVersion;
    std::vector<unsigned> numbers;
    for (std::size_t start = 0; start <= full.size();)
    {
        const std::size_t dot = std::min(full.find('.', start), full.size());
        numbers.push_back(static_cast<unsigned>(std::stoul(std::string(full.substr(start, dot - start)))));
        start = dot + 1;
    }
    numbers.resize(4, 0);
    json.writeName("versionInfo").beginObject();
    json.writeName("version").writeString(full);
    json.writeName("major").writeNumber(numbers[0]);
    json.writeName("minor").writeNumber(numbers[1]);
    json.writeName("build").writeNumber(numbers[2]);
    json.writeName("product").writeString(utils::productDisplayName());
    json.writeName("copyright").writeString(kCopyrightLine);
    json.writeName("npm").writeString(kConsolePackageToolVersion);
    json.writeName("compilerName").writeString(kCompilerName);
    json.writeName("compilerVersion").writeString(kCompilerVersion);
    json.writeName("date").writeString(__DATE__);
    json.writeName("time").writeString(__TIME__);
    json.writeName("reference").writeString(full.substr(0, std::min<std::size_t>(full.find('.'), 10)));
    json.writeName("vqServerUuid");
    if (std::optional<std::string> uuid = configuration.findStringAtPath("TalisoServer.VqUuid"))
        json.writeString(*uuid);
    else
        json.writeRaw("null");
    json.endObject();
}

void writeDbColumnsLength(utils::JsonSerializer& json)
{
    static const std::vector<ColumnLength> lengths = {
        {"presets", {{"name", 255}}},
        {"rules", {{"name", 256}, {"message", 1024}, {"category", 255}}},
        {"exclusions", {{"name", 256}, {"comment", 2048}}},
        {"tasks", {{"name", 256}}},
        {"search_pages", {{"sp_label", 60}, {"sp_link", 500}}},
        {"tags", {{"tag_name", 255}}},
        {"incidents", {{"name", 256}, {"description", 4000}}},
        {"comments", {{"commentValue", 4000}}},
    };
    json.writeName("dbColumnsLength").beginObject();
    for (const ColumnLength& table : lengths)
    {
        json.writeName(table.table).beginObject();
        for (const auto& [column, length] : table.columns)
            json.writeName(column).writeNumber(length);
        json.endObject();
    }
    json.endObject();
}

void writeConstants(utils::JsonSerializer& json, da::IRuleActionsData& data)
{
    json.writeName("constants").beginObject();
    json.writeName("tags").beginObject();
    json.writeName("New").writeNumber(data.getTagId("New"));
    json.writeName("Updated").writeNumber(data.getTagId("Updated"));
    json.endObject();
    writeNamed(json, "alarmEventType", kAlarmEventTypes);
    writeNamed(json, "alarmResolutionType", kAlarmResolutionTypes);
    writeNamed(json, "integrityLevel", kIntegrityLevels);
    json.writeName("actionHistory").beginObject();
    writeNamed(json, "operation", kOperations);
    writeNamed(json, "status", kOperationStatuses);
    writeNamed(json, "remediationKind", kRemediationKinds);
    json.endObject();
    writeNamed(json, "dbObject", kDbObjects);
    writeNamed(json, "serverSettings", kSettingsSections);
    writeNamed(json, "machineIsolation", kMachineIsolation);
    writeNamed(json, "incidentSeverity", kIncidentSeverity);
    writeNamed(json, "incidentStatus", kIncidentStatus);
    writeNamed(json, "ruleActionTypes", kRuleActionTypes);
    writeNamed(json, "notificationType", kNotificationTypes);
    writeNamed(json, "notificationState", kNotificationStates);
    writeNamed(json, "minSeverityScore", kMinSeverityScores);
    writeNamed(json, "maxSeverityScore", kMaxSeverityScores);
    writeNamed(json, "locationType", kLocationTypes);
    json.writeName("accessRight").beginObject();
    for (const Right& right : kAccessRights)
    {
        json.writeName(right.name).beginArray();
        json.nextElement();
        json.writeString(right.group);
        json.nextElement();
        json.writeNumber(right.type);
        json.endArray();
    }
    json.endObject();
    writeNamed(json, "incidentStatusReason", kIncidentStatusReasons);
    writeNamed(json, "incidentObjectsVersion", kIncidentObjectsVersions);
    json.writeName("defaultLanguage").writeNumber(0);
    writeNamed(json, "supportedLanguages", kSupportedLanguages);
    writeNamed(json, "sandvaultKorvanState", kSandvaultStates);
    writeNamed(json, "webConsoleUserSystemClass", kUserSystemClasses);
    json.writeName("eventOpcode").beginObject();
    for (const OpcodeRun& run : opcodeRuns())
    {
        std::int64_t number = run.first;
        for (const char* name : run.names)
            json.writeName(name).writeNumber(number++);
    }
    json.endObject();
    json.endObject();
}

void writeColumnsFilters(utils::JsonSerializer& json, da::IConfigurationData& data)
{
    json.writeName("columnsFilters").beginObject();
    for (const Named& category : kColumnsFilters)
    {
        const std::unordered_map<int, std::string> filters =
            data.getColumnsFilters(static_cast<std::int32_t>(category.value));
        // Numeric order, so that the document does not depend on the map's hashing.
        std::map<int, std::string> ordered(filters.begin(), filters.end());
        json.writeName(category.name).beginObject();
        for (const auto& [value, text] : ordered)
            json.writeName(std::to_string(value))
                .writeString(fmt::format("COLUMN_FILTER_{}_{}", category.value, value));
        json.endObject();
    }
    json.endObject();
}

}  // namespace

const std::string ServerInfoHandler::passwordMask(50, '*');

ServerInfoHandler::ServerInfoHandler(Services services) : m_services(std::move(services)) {}

ServerInfoHandler::~ServerInfoHandler()
{
    std::lock_guard lock(m_purgeMutex);
    if (m_purgeThread.joinable())
        m_purgeThread.join();
}

std::string ServerInfoHandler::buildServerInfoConstants()
{
    const utils::ConfigurationManager& configuration = m_services.configuration;
    const auto [rules, configurationData] = m_services.dataAccess.constants();
    utils::JsonSerializer json(false, "");
    json.beginObject();
    writeVersionInfo(json, configuration);
    json.writeName("mitreUrl").writeString(configuration.getWStringAtPath("Server.MitreUrl", ""));
    json.writeName("talisoWebconsoleUrl").writeString(m_services.consoleUrl ? m_services.consoleUrl() : "");
    json.writeName("dbStorageDays")
        .writeNumber(m_services.storageDays ? m_services.storageDays().eventsAndProcesses : 0);
    json.writeName("enabledParts").beginObject();
    for (const auto& [name, bit] : kFeatureBits)
        writeSwitch(json.writeName(name), isFeatureEnabled(&configuration, bit));
    json.endObject();
    writeDbColumnsLength(json);
    json.writeName("telemetry").beginObject();
    json.writeName("callbackTime")
        .writeNumber(configuration.getIntAtPath("Server.TelemetryCallbackFrontendTimeSec", 10));
    json.endObject();
    writeConstants(json, *rules);
    writeColumnsFilters(json, *configurationData);
    json.writeName("instance").beginObject();
    json.writeName("instanceName").writeString(configuration.getWStringAtPath("Server.InstanceName", ""));
    json.endObject();
    json.writeName("centralRedirector").writeString(m_services.serverBaseUrl ? m_services.serverBaseUrl() : "");
    const bool useCentralRedirector = configuration.getBoolAtPath("Server.UseCentralRedirector", false);
    writeSwitch(json.writeName("useCentralRedirector"), useCentralRedirector);
    writeSwitch(json.writeName("useIdentityServer"),
                configuration.getBoolAtPath("IdentityServerClient.Enabled", false));
    writeSwitch(json.writeName("isKelvoIncidentManagement"),
                m_services.cloudIncidentsEnabled && m_services.cloudIncidentsEnabled());
    writeSwitch(json.writeName("hideIncidentsInConsole"),
                configuration.getBoolAtPath("Server.DisableIncidentsUI", useCentralRedirector));
    writeSwitch(json.writeName("isEdrDataMigrated"), configuration.getBoolAtPath("Server.EdrDataMigrated", false));
    writeSwitch(json.writeName("excludeRemovedMachines"),
                configuration.getBoolAtPath("Server.ExcludeRemovedMachinesObjects", true));
    writeSwitch(json.writeName("markDetectionsLegacy"),
                configuration.getBoolAtPath("Server.MarkDetectionsLegacy", false));
    writeSwitch(json.writeName("markIncidentsLegacy"),
                configuration.getBoolAtPath("Server.MarkIncidentsLegacy", false));
    json.writeName("createdBy").writeString(configuration.getWStringAtPath("Server.CreatedBy", "ACCTRA"));
    json.writeName("acctraServerAddress")
        .writeString(configuration.getWStringAtPath("Server.AcctraServerAddress", kDefaultAcctraHost));
    json.writeName("msparaServerAddress")
        .writeString(configuration.getWStringAtPath("Server.MsparaServerAddress", kDefaultMsparaHost));
    json.writeName("hubServerAddress")
        .writeString(configuration.getWStringAtPath("Server.HubServerAddress", kDefaultHubHost));
    json.writeName("region").beginObject();
    json.writeName("country").writeString(configuration.getWStringAtPath("VQ_Country", ""));
    json.writeName("locale").writeString(configuration.getWStringAtPath("VQ_Locale", ""));
    json.endObject();
    writeSwitch(json.writeName("hasVrx"), configuration.getBoolAtPath("Server.Vrx", false));
    writeSwitch(json.writeName("hasAiChatbot"), configuration.getBoolAtPath("Server.AI", false));
    json.endObject();
    return json.takeText();
}

HttpReply ServerInfoHandler::getServerInfoScript(const HttpRequest&, HttpRequestBodyView)
{
    HttpReply reply(200, "var serverInfo = " + buildServerInfoConstants() + ";");
    reply.addHeader("Content-Type", "application/javascript");
    return reply;
}

void ServerInfoHandler::submitServerInfo()
{
    if (!m_services.submitAgentsJob)
        return;
    m_services.submitAgentsJob(m_services.configuration.getUIntAtPath(kEventFilterMaskPath, 0));
}

}  // namespace web
