// Saving the settings page: POST "/FRONTEND/SERVER/SETTINGS".
#include <netdb.h>
#include <sys/socket.h>

#include <bitset>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/config/ConfigurationManager.h"
#include "common/config/ConfigurationUnit.h"
#include "common/config/CredentialsStore.h"
#include "common/errors/LogCaught.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "common/serialization/JsonSerializer.h"
#include "common/system/ThreadName.h"
#include "common/utils/SizeText.h"
#include "common/utils/TextConversion.h"
#include "db/SQLException.h"
#include "db/access/IDatabaseServerData.h"
#include "db/access/IPurgeData.h"
#include "db/access/IRuleActionsData.h"
#include "web/handlers/FeatureSwitch.h"
#include "web/http/ErrorReplies.h"
#include "web/settings/JsonSwitch.h"
#include "web/settings/ServerInfoHandler.h"
#include "web/settings/ServerInfoHandlerSaveState.h"
#include "web/settings/ServerSettingsVocabulary.h"
#include "web/settings/SettingsReply.h"
#include "web/settings/StagedSettings.h"

namespace web
{

namespace
{

// Saves the settings page in two phases: section writers check the input and stage it in a Save
// object, then setServerSettings stores the result and lets the running server follow. Files are
// applied first, then the settings, then the storage periods in the database; a step that fails
// puts the earlier ones back, except that a database exception gives up the periods alone. Only
// after that does applyEffects restart the pool, start a purge or notify the agents. One mutex
// covers a save from its Save object to the reply, and another guards the purge thread. The
// numbers below identify a section in the audit records and as a bit of the result mask.
enum SettingsSection : int
{
    WebCertificatesSection = 1,
    ServerCertificatesSection = 2,
    CertificateAuthoritiesSection = 3,
    PerformanceSection = 4,
    DatabaseSection = 5,
    ProxySection = 6,
    MiscSection = 7,
    LoggingSection = 9,
    InstanceSection = 10,
    DataCollectionSection = 12,
};

// Thirteen set bits, 0 to 12, one for each possible section number up to DataCollectionSection. A
// number above 12 would need a wider mask here and a wider bitset in the debug line.
constexpr std::uint32_t kAllSections = 0x1FFF;

utils::JsonValuePtr member(const utils::JsonValuePtr& object, const char* name)
{
    return utils::JsonObject::get(object, name);
}

// Builds the mask from the page's switches: if the ones for bits 0x1 and 0x4 were on, the result
// would be 0x5. The database section and the data collection section both use it, so their disk
// checks see the same mask.
std::uint32_t readEventFilterMask(const utils::JsonValuePtr& body)
{
    const utils::JsonValuePtr filters = member(member(body, "dataCollection"), "filterOutDatabaseEvents");
    std::uint32_t mask = 0;
    for (const auto& [name, bit] : kEventFilterSwitches)
        if (member(filters, name)->asBool())
            mask |= bit;
    // With every switch on, the mask is replaced by one agreed value. Comparisons with the stored
    // mask rely on this same form.
    return mask == kAllEventFilterBits ? kEveryEventFiltered : mask;
}

std::string sizeText(std::uint64_t bytes)
{
    return utils::toUtf8(utils::formatByteSize(bytes));
}

// The resolver's complaint, or nothing when the host resolves.
std::optional<std::string> resolveProblem(const std::string& host, std::int64_t port)
{
    // The hints must start zeroed, as getaddrinfo requires of the fields not set here. AF_UNSPEC
    // accepts a host that has only IPv4 or only IPv6 addresses.
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    // This only looks the name up and connects to nothing, so a proxy that is switched off still
    // passes. The call blocks until the resolver answers.
    const int error = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (found)
        ::freeaddrinfo(found);
    if (error == 0)
        return std::nullopt;
    return std::string(::gai_strerror(error));
}

std::string eventFiltersJson(std::uint32_t mask)
{
    utils::JsonSerializer json(true);
    json.beginObject();
    for (const auto& [name, bit] : kEventFilterSwitches)
        writeSwitch(json.writeName(name), (mask & bit) != 0);
    json.endObject();
    return json.takeText();
}

}  // namespace

// Any text but the mask is a new password and passes through. For the mask the credentials store
// is asked first and the configuration second; when neither has a password, the text comes back as
// it was sent.
std::string ServerInfoHandler::restoreMaskedPassword(const std::string& password, utils::CredentialKind kind) const
{
    if (password != passwordMask)
        return password;
    std::string user;
    std::string secret;
    if (m_services.credentials &&
        m_services.credentials->read(kind, user, secret, utils::CredentialsStore::Role::Server))
        return secret;
    if (utils::readCredentialsFromConfiguration(&m_services.configuration, kind, user, secret))
        return secret;
    return password;
}

// Refuses the save by throwing when the space is missing, and otherwise may leave a note for the
// user in save.message, which the success reply carries. The refusal text must hold exactly one
// "{}" for the size; it differs by caller, hence fmt::runtime.
void ServerInfoHandler::checkDiskSpace(std::uint32_t mask, std::int32_t eventDays, const char* refusal, Save& save)
{
    if (!m_services.checkDiskSpace)
        return;
    const auto [server, storage] = m_services.dataAccess.storage();
    const DiskCheck check = m_services.checkDiskSpace(*server, *storage, mask, eventDays);
    if (!check.enough)
        throw ServerSettingError(fmt::format(fmt::runtime(refusal), sizeText(check.missingBytes.value_or(0))));
    // Enough space can still come with growth to expect. For a database on another machine the
    // user is asked to check the space there, and the save goes on.
    if (check.missingBytes && !server->isDbServerLocal())
        save.message = fmt::format("Additional space is required for event storage in a database.\nPlease make sure "
                                   "you have at least {} of extra space on a database server.",
                                   sizeText(*check.missingBytes));
}

std::optional<bool> ServerInfoHandler::setPerformanceSection(Save& save)
{
    const utils::JsonValuePtr section = getChangedSection(save.body, "performance");
    if (!section)
        return std::nullopt;
    const std::int64_t threads = member(section, "numberOfDatabaseWritingThreads")->asInt();
    if (threads < 1 || threads > 512)
        throw ServerSettingError("Number of database writing threads must be in 1...512 range!");
    const std::int64_t current = m_services.configuration.getInt64AtPath(
        "Server.queueThreadCount", static_cast<std::int64_t>(defaultQueueThreadCount()));
    // An unchanged number still counts as a saved section, but without poolThreads the Server Pool
    // is not restarted for nothing.
    if (threads == current)
        return true;
    save.staged.set("Server.queueThreadCount", threads);
    save.poolThreads = static_cast<std::size_t>(threads);
    return true;
}

// Stages no configuration setting: the periods live in the database, so they wait in
// save.storageDays until the files and settings are stored. The purge is likewise only noted here
// and started by applyEffects.
std::optional<bool> ServerInfoHandler::setDatabaseSettings(Save& save)
{
    const utils::JsonValuePtr section = getChangedSection(save.body, "database");
    if (!section)
        return std::nullopt;
    const auto eventDays = static_cast<std::int32_t>(member(section, "dbStorageDaysEventsProcesses")->asInt());
    const auto alarmDays = static_cast<std::int32_t>(member(section, "dbStorageDaysAlarmsModules")->asInt());
    const bool purge = member(section, "runFullPurgeImmediately")->asBool();
    // The needed space depends on the period and on the filtered events, so the mask is read from
    // the data collection section of the same request.
    const std::uint32_t mask = readEventFilterMask(save.root);
    checkDiskSpace(mask, eventDays,
                   "Not enough free disk space. Additional {} of space is required to extend the event storage period.",
                   save);
    save.storageDays = StorageDays{eventDays, alarmDays};
    save.purge = purge;
    return true;
}

// The address is checked only while the proxy is enabled, so a disabled one can be saved with an
// empty or unknown host. The lookup runs under the save mutex, and a slow resolver therefore holds
// up other saves.
std::optional<bool> ServerInfoHandler::setProxySection(Save& save)
{
    const utils::JsonValuePtr section = getChangedSection(save.body, "proxy");
    if (!section)
        return std::nullopt;
    const bool enabled = member(section, "enabled")->asBool();
    const std::string address = member(section, "address")->asString();
    const std::int64_t port = member(section, "port")->asInt();
    const std::string user = member(section, "username")->asString();
    std::string password;
    // For a disabled proxy a sent password is not read, and an empty one is staged.
    if (enabled)
        if (const utils::JsonValuePtr sent = section->asObject().find("password"))
            password = sent->asString();
    const bool directFallback = member(section, "use_direct_connection_fallback")->asBool();
    if (enabled)
    {
        if (address.empty())
        {
            m_services.reporting.error("Proxy server cannot be empty");
            throw ServerSettingError("Host server cannot be left empty when \"Proxy Server\" is enabled!");
        }
        if (const std::optional<std::string> problem = resolveProblem(address, port))
        {
            m_services.reporting.error("Proxy server not valid! [{}]", *problem);
            throw ServerSettingError("Host server is invalid! Please check if the name or IP address is correct!");
        }
    }
    save.staged.set("Proxy.Enabled", enabled);
    save.staged.set("Proxy.Address", address);
    save.staged.set("Proxy.Port", port);
    save.staged.set("Proxy.UseDirectConnectionIfServerNotAvailable", directFallback);
    save.staged.setCredentials(utils::CredentialKind::Proxy, user,
                               restoreMaskedPassword(password, utils::CredentialKind::Proxy));
    return true;
}

// Covers two parts of the body under one section number. "improvement" counts as present as soon
// as it is there, "server" only when it holds the incident switch.
std::optional<bool> ServerInfoHandler::setMiscSection(Save& save)
{
    bool present = false;
    if (const utils::JsonValuePtr improvement = getChangedSection(save.body, "improvement"))
    {
        present = true;
        const utils::JsonValuePtr telemetry = improvement->asObject().find("send_crash_reports_and_telemetry");
        // This writer also runs when the server settings feature is off, so the telemetry switch
        // has to test the feature itself.
        if (telemetry && isFeatureEnabled(&m_services.configuration, kServerSettingsFeature))
        {
            const bool on = telemetry->asBool();
            // One switch drives two settings of different types: on gives true and 1, off gives
            // false and 0.
            save.staged.set("Common.Telemetry", on);
            save.staged.set("Common.DumpUpload", std::int64_t{on ? 1 : 0});
        }
    }
    if (const utils::JsonValuePtr server = getChangedSection(save.body, "server"))
        if (const utils::JsonValuePtr automatic = server->asObject().find("auto_incident_creation_enable"))
        {
            present = true;
            save.staged.set("Server.AutoIncidentCreationEnable", automatic->asBool());
            save.webhooks = true;
        }
    if (!present)
        return std::nullopt;
    return true;
}

std::optional<bool> ServerInfoHandler::setLoggingSection(Save& save)
{
    const utils::JsonValuePtr section = getChangedSection(save.body, "logging");
    if (!section)
        return std::nullopt;
    const std::int64_t level = member(section, "trace_log_verbosity")->asInt();
    if (level < 0 || level > 4)
        throw ServerSettingError(
            fmt::format("Can't change logging level to new one identified by unknown code: {}", level));
    save.staged.set("Server.LoggingLevel", level);
    return true;
}

// A name is stored and an empty one removes the stored name. This is the only writer here that
// returns false, which makes setServerSettings drop the whole save.
std::optional<bool> ServerInfoHandler::setInstanceSection(Save& save)
{
    const utils::JsonValuePtr section = getChangedSection(save.body, "instance");
    if (!section)
        return std::nullopt;
    const std::string name = member(section, "instanceName")->asString();
    if (!name.empty())
    {
        save.staged.set("Server.InstanceName", name);
        return true;
    }
    // Only a name this page stored can be cleared here; one from another source stays.
    const utils::ConfigurationUnit* unit = m_services.configuration.policyUnit();
    if (!unit || !unit->findValue("Server.InstanceName"))
        return false;
    save.staged.remove("Server.InstanceName");
    return true;
}

std::optional<bool> ServerInfoHandler::setDataCollectionSection(Save& save)
{
    const utils::JsonValuePtr section = getChangedSection(save.body, "dataCollection");
    if (!section)
        return std::nullopt;
    // Staged before the masks are compared, because this switch must be saved even when the event
    // filters did not change.
    save.filterProcessesWithoutEvents = member(section, "filterProcessesWithoutEvents")->asBool();
    save.staged.set("Server.FilterProcessesWithoutEvents", std::int64_t{save.filterProcessesWithoutEvents ? 1 : 0});
    const std::uint32_t mask = readEventFilterMask(save.root);
    if (mask == m_services.configuration.getUIntAtPath(kEventFilterMaskPath, 0))
        return true;
    // The period comes straight from the database section, without getChangedSection, because the
    // disk check needs it even if only the filters were changed.
    const auto eventDays =
        static_cast<std::int32_t>(member(member(save.root, "database"), "dbStorageDaysEventsProcesses")->asInt());
    checkDiskSpace(mask, eventDays,
                   "Not enough free disk space. Additional {} of space is required to store selected event types.",
                   save);
    save.staged.set(kEventFilterMaskPath, mask);
    // Its presence tells applyEffects that the mask really changed; only then are the rules
    // revision raised and the agents told.
    save.newEventFilterMask = mask;
    return true;
}

// Runs the purge on its own thread so that the reply does not wait for it. A request during a
// running purge is logged and dropped, not queued.
void ServerInfoHandler::startPurge()
{
    std::lock_guard lock(m_purgeMutex);
    // The future is not valid before the first purge. Waiting for zero seconds only asks whether
    // the last one has finished.
    if (m_purge.valid() && m_purge.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
    {
        m_services.reporting.info("Purge couldn't be started - another purge is already running");
        return;
    }
    // A finished thread stays joinable until joined, and assigning a new thread over a joinable
    // one ends the program. The wait is short, as the task is already done.
    if (m_purgeThread.joinable())
        m_purgeThread.join();
    std::packaged_task<void()> task([this] {
        utils::setThreadName(0, "Purge Thread (ivoked by settings change)");
        // Nobody calls get() on the future, so an exception that left the task would be stored
        // there and go unnoticed. It is logged here instead.
        try
        {
            m_services.runFullPurge();
        }
        catch (const std::exception&)
        {
            utils::logCaughtException(m_services.reporting, "The purge started from the settings page failed");
        }
    });
    // The future must be taken before the task is moved into the thread.
    m_purge = task.get_future();
    m_purgeThread = std::thread(std::move(task));
}

// Runs after the settings are stored and published, and acts only on what the writers noted in the
// Save object. An empty service function skips its step.
void ServerInfoHandler::applyEffects(Save& save)
{
    if (save.storageDays && m_services.setStorageDays)
        m_services.setStorageDays(*save.storageDays);
    if (save.poolThreads && m_services.restartServerPool)
        m_services.restartServerPool(*save.poolThreads);
    if (save.purge && m_services.runFullPurge)
        startPurge();
    if (save.newEventFilterMask)
    {
        // The agents rebuild their rules evaluation with the new filters; failures here are the database
        // layer's to report and do not undo the save.
        try
        {
            m_services.dataAccess.rules()->incrementAllRulesRevision();
        }
        catch (const dbc::SQLException& e)
        {
            m_services.reporting.errorWithException(e, "Cannot raise the rules revision after an event filter change");
        }
        if (m_services.rulesEvaluationChanged)
            m_services.rulesEvaluationChanged();
        m_services.reporting.debug(
            "Configuration changed successfully: \r\n DataCollection::filterProcessesWithoutEvents: "
            "{}\r\nDataCollection::filterOutDatabaseEvents: {}\r\n",
            save.filterProcessesWithoutEvents ? 1 : 0, eventFiltersJson(*save.newEventFilterMask));
    }
    if (save.webhooks && m_services.bringWebhooksForward)
        m_services.bringWebhooksForward();
}

HttpReply ServerInfoHandler::setServerSettings(const HttpRequest&, HttpRequestBodyView body, const jwt::Token&,
                                               AuditHandler::AuditHelper& audit)
{
    std::string_view text = body.text();
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    if (text.empty())
    {
        m_services.reporting.info("Cannot get argument from request to set server settings.");
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    }

    utils::JsonValuePtr root;
    try
    {
        root = utils::JsonValue::parseTextDefault(text);
        // Called for its check alone: a body that is valid JSON but no object has to fail here,
        // before any section is read.
        root->asObject();
    }
    catch (const utils::JsonParserError& e)
    {
        // The position and the reason only: the body may carry passwords.
        m_services.reporting.error("setServerSettings: an invalid JSON at ({},{}). {}.", e.line(), e.column(),
                                   e.what());
        throw;
    }

    // Parsing needs no lock. The Save object is created under it, so that it picks up the policy
    // unit and credentials only after an earlier save has finished.
    std::lock_guard saving(m_saveMutex);
    Save save(std::move(root), m_services.configuration.policyUnit(), m_services.credentials);
    // Reads save.current at the time of the call, so the audit record names the section being
    // worked on when the exception came.
    const auto failSection = [&](ah::ActionHistoryStatus status) { audit.auditObject(save.current, status); };
    std::uint32_t results = kAllSections;
    try
    {
        using Writer = std::optional<bool> (ServerInfoHandler::*)(Save&);
        // The order of this list is the order of the checks, and the first refusal ends the save.
        // Without the feature only the two writers added below run, and the other sections of the
        // body are ignored.
        std::vector<std::pair<int, Writer>> writers;
        if (isFeatureEnabled(&m_services.configuration, kServerSettingsFeature))
            writers = {{WebCertificatesSection, &ServerInfoHandler::setWebCertificatesSection},
                       {ServerCertificatesSection, &ServerInfoHandler::setServerCertificatesSection},
                       {CertificateAuthoritiesSection, &ServerInfoHandler::setCertificateAuthoritiesSection},
                       {PerformanceSection, &ServerInfoHandler::setPerformanceSection},
                       {DatabaseSection, &ServerInfoHandler::setDatabaseSettings},
                       {ProxySection, &ServerInfoHandler::setProxySection},
                       {LoggingSection, &ServerInfoHandler::setLoggingSection},
                       {DataCollectionSection, &ServerInfoHandler::setDataCollectionSection}};
        writers.emplace_back(MiscSection, &ServerInfoHandler::setMiscSection);
        writers.emplace_back(InstanceSection, &ServerInfoHandler::setInstanceSection);

        // Every section is checked before anything is stored.
        for (const auto& [number, writer] : writers)
        {
            save.current = number;
            const std::optional<bool> result = (this->*writer)(save);
            if (!result)
                continue;
            save.present.push_back(number);
            // The three certificate sections have the lowest numbers, 1 to 3, and only they ask
            // for a restart. Renumbering the enum would break this test.
            if (number <= CertificateAuthoritiesSection)
                save.restartRequired = true;
            if (!*result)
            {
                // For example, a false from the instance section (10) clears bit 0x400 and leaves
                // 0x1BFF, which the debug line prints as 1101111111111.
                results &= ~(1u << number);
                break;
            }
        }

        // The certificate files go in place first: a setting never names a file that is not there.
        bool stored = results == kAllSections && save.files.apply();
        if (stored && !save.staged.commit())
        {
            save.files.rollback();
            stored = false;
        }
        // The periods are written last because they are outside the staged settings: when they are
        // refused, both earlier steps can still be rolled back.
        if (stored && save.storageDays)
        {
            // The loop left the number of its last writer here. Setting it again makes the audit
            // record name the database section if the update fails.
            save.current = DatabaseSection;
            try
            {
                const std::int32_t days[2] = {save.storageDays->eventsAndProcesses, save.storageDays->alarmsAndModules};
                if (!std::get<1>(m_services.dataAccess.storage())->updateStorageDays(days))
                {
                    // Undone in reverse order: the settings first, then the files, so that no
                    // setting names a new certificate that is already gone.
                    save.staged.rollback();
                    save.files.rollback();
                    throw std::runtime_error("Failed while updating storage days!");
                }
            }
            catch (const dbc::SQLException& e)
            {
                // The periods stay as they were, in the database and here; the other settings are kept.
                m_services.reporting.errorWithException(e, "Cannot store the storage periods");
                // Without the value applyEffects does not hand the new periods to the application,
                // which would otherwise differ from the database.
                save.storageDays.reset();
            }
        }
        if (!stored)
        {
            if (results == kAllSections)
                results &= ~(1u << save.current);
            m_services.reporting.error("Failed writing server settings");
            m_services.reporting.debug("Server settings: [{}]", std::bitset<13>(results).to_string());
            for (int number : save.present)
                audit.auditObject(number, ah::ActionHistoryStatus::Failure);
            return buildSettingsReply(SettingsReplyStatus::ServerError, save.restartRequired, "");
        }

        // The save is already stored at this point, so an old certificate that cannot be deleted
        // is only logged.
        for (const std::filesystem::path& kept : save.files.finish())
            m_services.reporting.error("The replaced certificate {} could not be removed", kept.string());
        // The new values are published before anything acts on them: submitServerInfo sends the
        // agents the current event-filter mask, which must be the new one by then.
        m_services.configuration.synchronize();
        applyEffects(save);
        submitServerInfo();
        for (int number : save.present)
            audit.auditObject(number, ah::ActionHistoryStatus::Success);
        return buildSettingsReply(SettingsReplyStatus::Success, save.restartRequired, save.message);
    }
    catch (const ServerSettingError& e)
    {
        // ServerSettingError is a runtime_error, so this handler has to stay ahead of the general
        // one; otherwise the user would lose the text that explains the refusal.
        failSection(ah::ActionHistoryStatus::Failure);
        return buildSettingsReply(SettingsReplyStatus::Refused, save.restartRequired, e.what());
    }
    catch (const std::runtime_error&)
    {
        // The cause goes to the log only, and the reply carries an empty message.
        utils::logCaughtException(m_services.reporting, "setServerSettings exception");
        failSection(ah::ActionHistoryStatus::Failure);
        return buildSettingsReply(SettingsReplyStatus::ServerError, save.restartRequired, "");
    }
}

}  // namespace web
