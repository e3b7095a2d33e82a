#include "console/legacy/TALISOBrokwireDispatcher.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <exception>
#include <system_error>
#include <utility>
#include <vector>

#include <boost/uuid/uuid_io.hpp>

#include "common/errors/LogCaught.h"
#include "common/reporting/IReporting.h"
#include "common/system/ThreadName.h"
#include "console/legacy/MendrixDummyVerificationWrapper.h"
#include "console/legacy/MendrixRfc2818Verification.h"

namespace console
{

namespace
{

using utils::Ticks;
using utils::TimePoint;

constexpr Ticks kIdleWake = std::chrono::hours(1);
constexpr Ticks kRefreshWindow = std::chrono::seconds(300);
constexpr auto kLongestWait = std::chrono::hours(24);

constexpr ConsoleVersion kSessionTokenExpected{7, 0, 330, 0};
constexpr ConsoleVersion kInventoryLocationTypes{7, 1, 18, 0};
constexpr ConsoleVersion kExtendedAlarmLogs{8, 1, 1214, 0};
constexpr ConsoleVersion kDetectionStates{7, 2, 0, 0};
constexpr ConsoleVersion kExtendedUserInfo{7, 0, 290, 0};
constexpr ConsoleVersion kStaffSynchronization{7, 0, 290, 0};
constexpr ConsoleVersion kAccessRightsMatrix{10, 1, 1059, 0};

// The console's locale names by the caller's language id; ids outside the table get the first.
const char* localeOf(const std::optional<std::int32_t>& languageId)
{
    static constexpr std::array<const char*, 6> kLocales = {"EN_US", "PL_PL", "EN_JM", "JA_JP", "UK_UA", "ZH_CN"};
    const std::int32_t id = languageId.value_or(0);
    return id >= 0 && id < static_cast<std::int32_t>(kLocales.size()) ? kLocales[static_cast<std::size_t>(id)]
                                                                      : kLocales[0];
}

bool versionAtLeast(const std::optional<ConsoleVersion>& version, const ConsoleVersion& threshold)
{
    return version && version->atLeast(threshold);
}

taliso::ClientTaskDefinition remediation(const char* name, const char* description, std::int32_t taskType)
{
    taliso::ClientTaskDefinition definition;
    definition.name = name;
    definition.description = description;
    definition.taskType = taskType;
    return definition;
}

}  // namespace

TALISOBrokwireDispatcher::TALISOBrokwireDispatcher(TalisoDispatcherSettings settings, IReporting& reporting,
                                                   std::unique_ptr<ITALISOBrokwire> client, utils::ITimeSource& time,
                                                   std::string systemCertificateDirectory)
    : m_reporting(reporting),
      m_settings(std::move(settings)),
      m_client(std::move(client)),
      m_time(time),
      m_validator(
          m_settings.certsPath,
          m_settings.verifyCerts
              ? std::unique_ptr<impl::IVerifyCallback>(
                    std::make_unique<impl::VerifyCallback<MendrixRfc2818Verification>>(
                        MendrixRfc2818Verification(reporting, m_settings.serverHostname)))
              : std::unique_ptr<impl::IVerifyCallback>(
                    std::make_unique<impl::VerifyCallback<MendrixDummyVerificationWrapper<MendrixRfc2818Verification>>>(
                        MendrixDummyVerificationWrapper<MendrixRfc2818Verification>(
                            reporting, MendrixRfc2818Verification(reporting, m_settings.serverHostname)))),
          std::move(systemCertificateDirectory))
{
    m_serviceCredentials.credentials =
        UserNameCredentials{m_settings.username, m_settings.password, m_settings.isDomainUser, std::nullopt};
    try
    {
        m_worker = std::thread([this] { run(); });
    }
    catch (const std::system_error&)
    {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                "cannot start the console dispatcher thread");
    }
}

TALISOBrokwireDispatcher::~TALISOBrokwireDispatcher()
{
    std::deque<Task> dropped;
    {
        std::lock_guard lock(m_queueMutex);
        m_stop = true;
        dropped.swap(m_queue);
    }
    m_queueCondition.notify_all();
    dropped.clear();  // outside the lock: each dropped task breaks its promise
    if (m_worker.joinable())
        m_worker.join();
    m_queue.clear();
}

template <typename Body>
auto TALISOBrokwireDispatcher::dispatchTask(TaskKind kind, Body body)
    -> std::future<decltype(body(std::declval<ITALISOBrokwire&>()))>
{
    using Result = decltype(body(std::declval<ITALISOBrokwire&>()));
    auto task = std::make_shared<std::packaged_task<Result(ITALISOBrokwire&)>>(std::move(body));
    std::future<Result> future = task->get_future();
    enqueue(kind, [task](ITALISOBrokwire& client) { (*task)(client); });
    return future;
}

void TALISOBrokwireDispatcher::enqueue(TaskKind kind, Task task)
{
    std::unique_lock lock(m_queueMutex);
    if (kind == TaskKind::Bounded && m_queue.size() >= kQueueLimit)
    {
        m_reporting.debug("Mendrix task queue is full");
        m_queueCondition.wait(lock, [this] { return m_queue.size() < kQueueLimit || m_stop; });
    }
    if (m_stop)
        return;  // the dispatcher is going away: the task is dropped, its future reports a broken promise
    if (kind == TaskKind::Bounded)
        m_queue.push_front(std::move(task));
    else
        m_queue.push_back(std::move(task));
    lock.unlock();
    m_queueCondition.notify_one();
}

std::optional<TALISOBrokwireDispatcher::Task> TALISOBrokwireDispatcher::popTask(TimePoint deadline)
{
    std::unique_lock lock(m_queueMutex);
    while (!m_stop && m_queue.empty())
    {
        const Ticks remaining = deadline - m_time.now();
        if (remaining <= Ticks::zero())
            break;
        auto wait = std::chrono::ceil<std::chrono::milliseconds>(remaining);
        wait = std::min<std::chrono::milliseconds>(wait, kLongestWait);
        m_queueCondition.wait_for(lock, wait);
    }
    if (m_queue.empty())
        return std::nullopt;
    Task task = std::move(m_queue.back());
    m_queue.pop_back();
    lock.unlock();
    m_queueCondition.notify_one();  // a producer waiting for room may go on
    return task;
}

void TALISOBrokwireDispatcher::run() noexcept
{
    utils::setThreadName(0, kThreadName);
    for (;;)
    {
        try
        {
            const TimePoint now = m_time.now();
            TimePoint earliest = TimePoint::max();
            {
                std::lock_guard lock(m_sessionsMutex);
                for (const auto& [user, session] : m_sessions)
                    earliest = std::min(earliest, session.expiry);
            }
            TimePoint deadline = now + kIdleWake;
            if (earliest < deadline)
                deadline = std::max(earliest, now);

            std::optional<Task> task = popTask(deadline);
            {
                std::lock_guard lock(m_queueMutex);
                if (m_stop)
                    break;  // the popped task is dropped unrun
            }
            if (task)
                (*task)(*m_client);
            refreshSessions(kRefreshWindow);
        }
        catch (...)
        {
            utils::logCaughtException(m_reporting, "Mendrix: dispatcher task failed");
        }
    }
    try
    {
        disconnect(true);
    }
    catch (const std::exception&)
    {
        utils::logCaughtException(m_reporting, "Mendrix: disconnect failed");
    }
}

std::optional<TALISOBrokwireDispatcher::Session>
TALISOBrokwireDispatcher::obtainSession(const std::optional<AuthenticationInfo>& credentials)
{
    const bool isService = !credentials.has_value();
    AuthenticationInfo callerCredentials = credentials.value_or(AuthenticationInfo{});
    AuthenticationInfo& used = isService ? m_serviceCredentials : callerCredentials;
    bool retry = true;
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        if (std::optional<Session> session = attemptSession(used, isService, retry))
            return session;
        if (!retry)
            break;
        if (attempt == 0)
            disconnect(false);
    }
    return std::nullopt;
}

std::optional<TALISOBrokwireDispatcher::Session>
TALISOBrokwireDispatcher::attemptSession(AuthenticationInfo& credentials, bool isService, bool& retry)
{
    ITALISOBrokwire& client = *m_client;
    if (m_state == ConnectionState::LoggedIn)
    {
        if (!credentials.userUuid.is_nil() && credentials.userUuid == m_currentUser && client.isConnectionAlive())
            return Session{m_currentUser, std::nullopt};
        return std::nullopt;
    }
    if (m_state == ConnectionState::NotStarted)
    {
        if (!client.configure() || !client.start())
            return std::nullopt;
        m_state = ConnectionState::Started;
    }
    if (m_state == ConnectionState::Started)
    {
        std::string certificateData;
        if (!client.createConnection(m_settings.serverHostname, m_settings.serverPort, certificateData) ||
            certificateData.empty() || !verifyServerCertificate(certificateData))
            return std::nullopt;
        m_state = ConnectionState::ServerVerified;
    }
    if (m_state == ConnectionState::ServerVerified)
    {
        if (!client.acceptServerCertificate())
            return std::nullopt;
        m_state = ConnectionState::Connected;
    }

    // Connected: log in.
    taliso::LoginResult login;
    const char* locale = localeOf(credentials.languageId);
    bool accepted = false;
    if (const auto* userName = std::get_if<UserNameCredentials>(&credentials.credentials))
    {
        m_currentUserName = userName->userName;
        // A one-time code is never sent twice.
        retry = !userName->secondFactorCode.has_value();
        taliso::SecondFactor secondFactor;
        if (userName->secondFactorCode)
            secondFactor = taliso::OneTimePassword{*userName->secondFactorCode, std::nullopt};
        accepted =
            client.authLogin(userName->userName, userName->password, userName->domainUser, secondFactor, locale, login);
    }
    else
    {
        const auto& token = std::get<OneTimeTokenCredentials>(credentials.credentials);
        accepted = client.authLoginWithOneTimeToken(token.token, locale, login);
    }
    if (!accepted)
        return std::nullopt;

    m_state = ConnectionState::LoggedIn;
    m_currentUser = login.userUuid;
    if (isService)
        credentials.userUuid = login.userUuid;
    checkServerVersion();
    registerUserSession(credentials, login.userUuid, login.session);
    return Session{m_currentUser, login.deviceToken};
}

TALISOBrokwireDispatcher::Session
TALISOBrokwireDispatcher::requireSession(const std::optional<AuthenticationInfo>& credentials)
{
    std::optional<Session> session = obtainSession(credentials);
    if (!session)
        throw buildConnectionError();
    return *session;
}

void TALISOBrokwireDispatcher::require(bool accepted)
{
    if (!accepted)
        throw buildConnectionError();
}

MendrixBrokwireDispatcherError TALISOBrokwireDispatcher::buildConnectionError() const
{
    switch (m_state)
    {
    case ConnectionState::NotStarted:
        return MendrixBrokwireDispatcherError(1, "Cannot start Korvan Orvel integration.");
    case ConnectionState::Started:
        return MendrixBrokwireDispatcherError(1, fmt::format("Cannot connect to Korvan Orvel server {}:{}.",
                                                             m_settings.serverHostname, m_settings.serverPort));
    case ConnectionState::ServerVerified:
        return MendrixBrokwireDispatcherError(
            1, fmt::format("Cannot connect to Korvan Orvel server {}:{} - wrong credentials.",
                           m_settings.serverHostname, m_settings.serverPort));
    case ConnectionState::Connected:
    case ConnectionState::LoggedIn:
    default:
        break;
    }
    const int code = m_client->lastErrorCode();
    std::string message = m_client->lastErrorText();
    if (message.empty() || message.back() != '.')
        message += '.';
    if (code == static_cast<int>(TALISOBrokwireError::WrongCredentials) && !m_currentUserName.empty())
        message += fmt::format(" (User={}).", m_currentUserName);
    return MendrixBrokwireDispatcherError(code, message);
}

void TALISOBrokwireDispatcher::disconnect(bool force)
{
    m_currentUser = UserUuid{};
    m_currentUserName.clear();
    switch (m_state)
    {
    case ConnectionState::NotStarted:
        return;
    case ConnectionState::Started:
        if (!force)
            return;
        break;
    case ConnectionState::ServerVerified:
    case ConnectionState::Connected:
    case ConnectionState::LoggedIn:
        m_state = ConnectionState::Started;
        if (m_client->closeConnection())
        {
            Ticks waited{0};
            for (;;)
            {
                if (!m_client->isConnectionAlive())
                {
                    if (!force)
                        return;
                    break;
                }
                if (waited >= m_settings.maxDisconnnectWait)
                    break;
                std::this_thread::sleep_for(m_settings.disconnnectWaitStep);
                waited += m_settings.disconnnectWaitStep;
            }
        }
        break;
    }
    m_state = ConnectionState::NotStarted;
    m_client->stop();
    m_reporting.debug("Mendrix: stop called");
}

void TALISOBrokwireDispatcher::refreshSessions(Ticks window)
{
    std::vector<std::pair<UserUuid, UserSession>> due;
    {
        std::lock_guard lock(m_sessionsMutex);
        const TimePoint limit = m_time.now() + window;
        for (const auto& entry : m_sessions)
            if (entry.second.expiry < limit)
                due.push_back(entry);
    }
    for (auto& [user, session] : due)
    {
        const std::optional<Session> service = obtainSession(std::nullopt);
        taliso::SessionToken token{session.token, session.expiry};
        if (service && m_client->renewSessionToken(token))
        {
            std::lock_guard lock(m_sessionsMutex);
            if (auto found = m_sessions.find(user); found != m_sessions.end())
                found->second = UserSession{token.token, token.expiry};
            continue;
        }
        m_reporting.debug("Mendrix: failed refreshing session for user {}", boost::uuids::to_string(user.uuid()));
        forgetUserSession(user);
        if (service && service->userUuid == user)
            disconnect(false);
    }
}

void TALISOBrokwireDispatcher::checkServerVersion()
{
    {
        std::lock_guard lock(m_versionMutex);
        if (m_serverVersion)
            return;
    }
    std::string text;
    if (!m_client->getServerInfo(text))
    {
        m_reporting.debug("Korvan Orvel: failed fetching server version");
        return;
    }
    const ConsoleVersion version = ConsoleVersion::parse(text);
    const ConsoleVersion library = m_client->libraryVersion();
    if (library.major < version.major)
        m_reporting.debug("Korvan Orvel: dll older than server version ({}/{})", version.major, library.major);
    m_reporting.debug("Korvan Orvel: server version {}.{}.{}", version.major, version.minor, version.build);
    std::lock_guard lock(m_versionMutex);
    m_serverVersion = version;
}

void TALISOBrokwireDispatcher::registerUserSession(const AuthenticationInfo& credentials, const UserUuid& user,
                                                   const std::optional<taliso::SessionToken>& session)
{
    if (!std::holds_alternative<UserNameCredentials>(credentials.credentials))
        return;
    if (session)
    {
        std::lock_guard lock(m_sessionsMutex);
        m_sessions[user] = UserSession{session->token, session->expiry};
        return;
    }
    if (versionAtLeast(getServerVersion(), kSessionTokenExpected))
        m_reporting.debug("Mendrix: session was not returned during authentication for user {}",
                          boost::uuids::to_string(user.uuid()));
}

bool TALISOBrokwireDispatcher::verifyServerCertificate(const std::string& data)
{
    try
    {
        return m_validator.validate(data, m_reporting);
    }
    catch (const std::runtime_error& e)
    {
        m_reporting.logWithException(Error, e, "Mendrix: cannot validate Mendrix certificate: ({}) {}", data.size(),
                                     data);
        return false;
    }
}

bool TALISOBrokwireDispatcher::ping()
{
    std::future<bool> answer = dispatchTask(TaskKind::Priority, [this](ITALISOBrokwire&) {
        try
        {
            return obtainSession(std::nullopt).has_value();
        }
        catch (const std::exception&)
        {
            return false;
        }
    });
    if (answer.wait_for(m_settings.requestTimeout) != std::future_status::ready)
        return false;  // the task stays queued and runs later
    try
    {
        return answer.get();
    }
    catch (const std::future_error&)
    {
        return false;  // dropped while the dispatcher stopped
    }
}

ConsoleVersion TALISOBrokwireDispatcher::getLibraryVersion() const
{
    return m_client->libraryVersion();
}

std::optional<ConsoleVersion> TALISOBrokwireDispatcher::getServerVersion() const
{
    std::lock_guard lock(m_versionMutex);
    return m_serverVersion;
}

void TALISOBrokwireDispatcher::forgetUserSession(UserUuid user)
{
    std::lock_guard lock(m_sessionsMutex);
    m_sessions.erase(user);
}

std::optional<bool> TALISOBrokwireDispatcher::supportsDetectionStatistics() const
{
    // Detection statistics messages arrived with the same console generation as the global policy.
    return serverAtLeast_10_1_17();
}

std::future<void> TALISOBrokwireDispatcher::exportIncidents(std::vector<taliso::Incident> incidents)
{
    return dispatchTask(TaskKind::Priority, [this, incidents = std::move(incidents)](ITALISOBrokwire& client) {
        requireSession(std::nullopt);
        require(client.publishIncidents(incidents));
    });
}

std::future<std::vector<taliso::AccessRight>> TALISOBrokwireDispatcher::getAccessRights()
{
    return dispatchTask(TaskKind::Priority, [this](ITALISOBrokwire& client) {
        requireSession(std::nullopt);
        std::vector<taliso::AccessRight> rights;
        std::optional<taliso::AccessRightsMatrix> matrix;
        require(client.getUserAccessRights(false, rights, matrix));
        return rights;
    });
}

std::future<taliso::DevicesInventory> TALISOBrokwireDispatcher::getDevicesInventory()
{
    const std::optional<ConsoleVersion> version = getServerVersion();
    const bool withTags = versionAtLeast(version, {7, 1, 248, 0});
    const int mode = version && version->major >= 13 ? 2 : versionAtLeast(version, kInventoryLocationTypes) ? 1 : 0;
    return dispatchTask(TaskKind::Bounded, [this, withTags, mode](ITALISOBrokwire& client) {
        requireSession(std::nullopt);
        taliso::DevicesInventory inventory;
        require(client.getGroups(mode, inventory.groups));
        require(client.getMachines(withTags, inventory.machines));
        return inventory;
    });
}

std::future<void> TALISOBrokwireDispatcher::assignDevicesTags(std::vector<boost::uuids::uuid> devices,
                                                              std::vector<std::string> tagsToAssign,
                                                              std::vector<std::string> tagsToRemove)
{
    return dispatchTask(TaskKind::Bounded, [this, devices = std::move(devices), assign = std::move(tagsToAssign),
                                            remove = std::move(tagsToRemove)](ITALISOBrokwire& client) {
        requireSession(std::nullopt);
        if (!assign.empty())
            require(client.assignTags(devices, assign));
        if (!remove.empty())
            require(client.unassignTags(devices, remove));
    });
}

std::future<std::vector<IKorvanOrvelConnector::UserUuid>> TALISOBrokwireDispatcher::getEnabledUsers()
{
    return dispatchTask(TaskKind::Priority, [this](ITALISOBrokwire& client) {
        requireSession(std::nullopt);
        std::vector<UserUuid> users;
        require(client.getEnabledUsers(users));
        return users;
    });
}

std::future<std::vector<taliso::Alert>> TALISOBrokwireDispatcher::getAlerts()
{
    return dispatchTask(TaskKind::Bounded, [this](ITALISOBrokwire& client) {
        requireSession(std::nullopt);
        std::vector<taliso::Alert> alerts;
        require(client.getAlerts(alerts));
        return alerts;
    });
}

std::future<void> TALISOBrokwireDispatcher::publishAlarmLogs(std::vector<da::AlarmReportingInfo> alarms)
{
    const bool extended = versionAtLeast(getServerVersion(), kExtendedAlarmLogs);
    return dispatchTask(TaskKind::Bounded, [this, extended, alarms = std::move(alarms)](ITALISOBrokwire& client) {
        requireSession(std::nullopt);
        for (const da::AlarmReportingInfo& alarm : alarms)
            require(client.publishAlarmLog(alarm, extended));
    });
}

std::future<void> TALISOBrokwireDispatcher::publishAudits(std::vector<audit_log::AuditInfo> audits)
{
    const boost::uuids::uuid identity = m_settings.vqServerUuid;
    return dispatchTask(TaskKind::Bounded, [this, identity, audits = std::move(audits)](ITALISOBrokwire& client) {
        requireSession(std::nullopt);
        for (const audit_log::AuditInfo& audit : audits)
        {
            if (client.publishAudit(audit, identity))
                continue;
            const MendrixBrokwireDispatcherError error = buildConnectionError();
            m_reporting.errorWithException(error, "Mendrix: failure during audit export");
            throw error;
        }
    });
}

std::future<std::pair<std::vector<taliso::MendrixToVqDetectionEventState>, std::int64_t>>
TALISOBrokwireDispatcher::getDetectionEventsState(std::int64_t lastChangeSequenceNumber)
{
    const bool supported = versionAtLeast(getServerVersion(), kDetectionStates);
    return dispatchTask(TaskKind::Bounded, [this, supported, lastChangeSequenceNumber](ITALISOBrokwire& client) {
        requireSession(std::nullopt);
        std::int64_t sequence = lastChangeSequenceNumber;
        std::vector<taliso::MendrixToVqDetectionEventState> states;
        require(client.getDetectionEventsState(sequence, supported, states));
        return std::make_pair(std::move(states), sequence);
    });
}

std::future<std::vector<taliso::UserUuidNamePair>> TALISOBrokwireDispatcher::getUserNames(std::vector<UserUuid> users)
{
    return dispatchTask(TaskKind::Bounded, [this, users = std::move(users)](ITALISOBrokwire& client) {
        requireSession(std::nullopt);
        std::vector<taliso::UserUuidNamePair> names;
        require(client.getUserNames(users, names));
        return names;
    });
}

std::future<std::string> TALISOBrokwireDispatcher::getUserName(UserUuid)
{
    // The on-premises console is not asked for single names.
    std::promise<std::string> empty;
    empty.set_value(std::string());
    return empty.get_future();
}

std::future<std::vector<taliso::DyvaultInfo>>
TALISOBrokwireDispatcher::getDyvaultReport(std::int64_t lastChangeSequenceNumber)
{
    return dispatchTask(TaskKind::Bounded, [this, lastChangeSequenceNumber](ITALISOBrokwire& client) {
        requireSession(std::nullopt);
        std::vector<taliso::DyvaultInfo> report;
        require(client.getDyvaultReport(lastChangeSequenceNumber, report));
        return report;
    });
}

std::future<std::vector<taliso::AdExtendedUserInfo>>
TALISOBrokwireDispatcher::getComputerUsersInfo(std::vector<std::string> userNames)
{
    const bool extended = versionAtLeast(getServerVersion(), kExtendedUserInfo);
    return dispatchTask(TaskKind::Bounded, [this, extended, names = std::move(userNames)](ITALISOBrokwire& client) {
        requireSession(std::nullopt);
        std::vector<taliso::AdExtendedUserInfo> info;
        require(client.getComputerUsersInfo(names, extended, info));
        return info;
    });
}

std::future<boost::uuids::uuid> TALISOBrokwireDispatcher::createsStaffSynchronizationServerTask(std::string name,
                                                                                                std::string description)
{
    const bool supported = versionAtLeast(getServerVersion(), kStaffSynchronization);
    return dispatchTask(TaskKind::Priority, [this, supported, name = std::move(name),
                                             description = std::move(description)](ITALISOBrokwire& client) {
        requireSession(std::nullopt);
        boost::uuids::uuid task{};
        require(client.createStaffSynchronizationServerTask(supported, name, description, task));
        return task;
    });
}

std::future<void> TALISOBrokwireDispatcher::runServerTaskNow(boost::uuids::uuid task)
{
    return dispatchTask(TaskKind::Priority, [this, task](ITALISOBrokwire& client) {
        requireSession(std::nullopt);
        require(client.runServerTaskNow(task));
    });
}

std::future<void> TALISOBrokwireDispatcher::removeServerTask(boost::uuids::uuid task)
{
    return dispatchTask(TaskKind::Priority, [this, task](ITALISOBrokwire& client) {
        requireSession(std::nullopt);
        taliso::TaskIdentification identification;
        require(client.getServerTask(task, identification));
        require(client.removeServerTask(identification));
    });
}

std::future<std::vector<taliso::ServerTaskInfo>> TALISOBrokwireDispatcher::getServerTasks()
{
    return dispatchTask(TaskKind::Priority, [this](ITALISOBrokwire& client) {
        requireSession(std::nullopt);
        std::vector<taliso::ServerTaskInfo> tasks;
        require(client.getServerTasks(tasks));
        return tasks;
    });
}

boost::uuids::uuid TALISOBrokwireDispatcher::remediate(const taliso::ClientTaskDefinition& definition,
                                                       const NodeUuid& computer, TimePoint validUntil,
                                                       const std::optional<AuthenticationInfo>& caller)
{
    requireSession(caller);
    taliso::TaskIdentification task;
    require(m_client->createClientTask(definition, task));
    taliso::TaskIdentification trigger;
    require(m_client->createClientTrigger(task, fmt::format("{}, trigger", definition.name), validUntil, trigger));
    taliso::TaskIdentification targeted;
    require(m_client->setClientTriggerTargets(trigger, computer.uuid(), targeted));
    return targeted.uuid;
}

std::future<boost::uuids::uuid> TALISOBrokwireDispatcher::dispatchRemediation(taliso::ClientTaskDefinition definition,
                                                                              NodeUuid computer, TimePoint validUntil,
                                                                              OptionalAuthentication caller)
{
    return dispatchTask(TaskKind::Priority,
                        [this, definition = std::move(definition), computer, validUntil, caller = std::move(caller)](
                            ITALISOBrokwire&) { return remediate(definition, computer, validUntil, caller); });
}

std::future<boost::uuids::uuid> TALISOBrokwireDispatcher::shutdownClient(NodeUuid computer, TimePoint validUntil,
                                                                         OptionalAuthentication caller)
{
    return dispatchRemediation(
        remediation("VQ Remediation Shutdown", "Shutdown clients upon request of an VQ Administrator", 35), computer,
        validUntil, std::move(caller));
}

std::future<boost::uuids::uuid> TALISOBrokwireDispatcher::rebootClient(NodeUuid computer, TimePoint validUntil,
                                                                       OptionalAuthentication caller)
{
    taliso::ClientTaskDefinition definition =
        remediation("VQ Remediation Reboot", "Reboots clients upon request of an VQ Administrator", 35);
    definition.restart = true;
    return dispatchRemediation(std::move(definition), computer, validUntil, std::move(caller));
}

std::future<boost::uuids::uuid> TALISOBrokwireDispatcher::scanClient(NodeUuid computer, TimePoint validUntil,
                                                                     OptionalAuthentication caller)
{
    taliso::ClientTaskDefinition definition =
        remediation("VQ Remediation Scan", "Scan clients upon request of an VQ Administrator", 2);
    definition.scanAllTargetsWithCleaning = true;
    return dispatchRemediation(std::move(definition), computer, validUntil, std::move(caller));
}

std::future<boost::uuids::uuid> TALISOBrokwireDispatcher::createProbelogLogOnClient(NodeUuid computer,
                                                                                    TimePoint validUntil,
                                                                                    OptionalAuthentication caller)
{
    return dispatchRemediation(
        remediation("VQ Remediation Probelog Log", "Generate Probelog log upon request of an VQ Administrator", 8),
        computer, validUntil, std::move(caller));
}

std::future<boost::uuids::uuid> TALISOBrokwireDispatcher::isolateClient(NodeUuid computer, TimePoint validUntil,
                                                                        OptionalAuthentication caller)
{
    return dispatchRemediation(remediation("VQ Remediation Network Isolation", "Isolate computer from network", 43),
                               computer, validUntil, std::move(caller));
}

std::future<boost::uuids::uuid> TALISOBrokwireDispatcher::reintegrateClient(NodeUuid computer, TimePoint validUntil,
                                                                            OptionalAuthentication caller)
{
    return dispatchRemediation(
        remediation("VQ Remediation End Network Isolation", "End computer isolation from network", 44), computer,
        validUntil, std::move(caller));
}

std::future<boost::uuids::uuid> TALISOBrokwireDispatcher::logOutUser(NodeUuid computer, TimePoint validUntil,
                                                                     OptionalAuthentication caller)
{
    return dispatchRemediation(remediation("VQ Remediation Log Out User", "Log out currently logged in user", 49),
                               computer, validUntil, std::move(caller));
}

std::future<void>
TALISOBrokwireDispatcher::muteDetectionEvents(std::vector<taliso::VqToMendrixDetectionEventState> states,
                                              OptionalAuthentication caller)
{
    return dispatchTask(
        TaskKind::Bounded, [this, states = std::move(states), caller = std::move(caller)](ITALISOBrokwire& client) {
            if (!obtainSession(caller))
            {
                const MendrixBrokwireDispatcherError error = buildConnectionError();
                m_reporting.errorWithException(error, "Mendrix: failure to authenticate while muting event export");
                throw error;
            }
            for (const taliso::VqToMendrixDetectionEventState& state : states)
            {
                if (client.publishDetectionState(state))
                    continue;
                const MendrixBrokwireDispatcherError error = buildConnectionError();
                m_reporting.errorWithException(error, "Mendrix: failure while muting event export");
                throw error;
            }
        });
}

std::future<std::vector<taliso::ProbelogLogInfo>>
TALISOBrokwireDispatcher::getProbelogLogs(NodeUuid computer, OptionalAuthentication caller)
{
    return dispatchTask(TaskKind::Priority, [this, computer, caller = std::move(caller)](ITALISOBrokwire& client) {
        requireSession(caller);
        std::vector<taliso::ProbelogLogInfo> logs;
        require(client.getProbelogLogs(computer, logs));
        return logs;
    });
}

std::future<std::string> TALISOBrokwireDispatcher::getProbelogLog(std::int64_t logId, OptionalAuthentication caller)
{
    return dispatchTask(TaskKind::Priority, [this, logId, caller = std::move(caller)](ITALISOBrokwire& client) {
        requireSession(caller);
        std::string content;
        require(client.getBlobFromLog(logId, content) && !content.empty());
        return content;
    });
}

std::future<void> TALISOBrokwireDispatcher::sendWakeUpCall(NodeUuid computer, OptionalAuthentication caller)
{
    return dispatchTask(TaskKind::Priority, [this, computer, caller = std::move(caller)](ITALISOBrokwire& client) {
        requireSession(caller);
        require(client.sendWakeUpCall(computer));
    });
}

std::future<taliso::BasicUserInfo> TALISOBrokwireDispatcher::getBasicUserInfo(AuthenticationInfo credentials,
                                                                              Ticks duration)
{
    return dispatchTask(TaskKind::Priority,
                        [this, credentials = std::move(credentials), duration](ITALISOBrokwire& client) {
                            const Session session = requireSession(credentials);
                            taliso::BasicUserInfo info;
                            info.uuid = session.userUuid;
                            info.duration = duration;
                            // The console may not know the user's details: the name stays empty then.
                            client.getBasicInfo(session.userUuid, info.name, info.duration);
                            info.deviceToken = session.deviceToken;
                            return info;
                        });
}

std::future<taliso::UserAuthorizationInfo>
TALISOBrokwireDispatcher::getUserAuthorizationInfo(AuthenticationInfo credentials)
{
    const ConsoleVersion library = getLibraryVersion();
    const bool libraryKnowsMatrix = library.major > 10 || (library.major == 10 && library.minor >= 1);
    const bool withMatrix = libraryKnowsMatrix && versionAtLeast(getServerVersion(), kAccessRightsMatrix);
    return dispatchTask(TaskKind::Priority,
                        [this, credentials = std::move(credentials), withMatrix](ITALISOBrokwire& client) {
                            const Session session = requireSession(credentials);
                            taliso::UserAuthorizationInfo info;
                            info.userUuid = session.userUuid;
                            // Each part the console refuses stays empty.
                            std::vector<taliso::AccessRight> rights;
                            std::optional<taliso::AccessRightsMatrix> matrix;
                            if (client.getUserAccessRights(withMatrix, rights, matrix))
                            {
                                info.accessRights = std::move(rights);
                                info.matrix = std::move(matrix);
                            }
                            std::vector<boost::uuids::uuid> groups;
                            if (client.getAccessibleGroups(groups))
                                info.groups.insert(groups.begin(), groups.end());
                            if (!info.matrix)
                            {
                                std::vector<boost::uuids::uuid> computers;
                                if (client.getAccessibeMachines(computers))
                                    info.computers.insert(computers.begin(), computers.end());
                            }
                            return info;
                        });
}

std::future<void>
TALISOBrokwireDispatcher::exportDetectionStatistics(std::vector<taliso::DeviceDetectionStatistics> statistics)
{
    return dispatchTask(TaskKind::Bounded, [this, statistics = std::move(statistics)](ITALISOBrokwire& client) {
        requireSession(std::nullopt);
        for (const taliso::DeviceDetectionStatistics& device : statistics)
            for (const taliso::DailyDetectionStatistics& day : device.days)
                require(client.publishStatisticsRow(
                    taliso::StatisticsRow{device.deviceUuid,
                                          device.value,
                                          day.day,
                                          day.counters,
                                          242,
                                          {4948, 4950, 4951, 4952, 4957, 4959, 4961, 4963, 4965, 4967, 4969}}));
    });
}

std::future<void>
TALISOBrokwireDispatcher::exportDetectionStatisticsTotal(std::vector<taliso::DeviceDetectionStatisticsTotal> statistics)
{
    return dispatchTask(TaskKind::Bounded, [this, statistics = std::move(statistics)](ITALISOBrokwire& client) {
        requireSession(std::nullopt);
        for (const taliso::DeviceDetectionStatisticsTotal& device : statistics)
            require(client.publishStatisticsRow(
                taliso::StatisticsRow{device.deviceUuid,
                                      3,
                                      device.time,
                                      device.counters,
                                      244,
                                      {5003, 5005, 5006, 5007, 5010, 5012, 5014, 5016, 5018, 5020, 5022}}));
    });
}

std::future<void> TALISOBrokwireDispatcher::configureVqGlobalPolicy(std::string policy)
{
    const bool supported = serverAtLeast_10_1_17().value_or(false);
    return dispatchTask(TaskKind::Priority, [this, supported, policy = std::move(policy)](ITALISOBrokwire& client) {
        if (!supported)
            return;  // an older console has no global policy to configure
        requireSession(std::nullopt);
        require(client.configureGlobalPolicy(policy));
    });
}

std::future<std::pair<std::string, TimePoint>> TALISOBrokwireDispatcher::getOneTimeToken(UserUuid user)
{
    return dispatchTask(TaskKind::Priority, [this, user](ITALISOBrokwire& client) {
        std::optional<std::string> sessionToken;
        {
            std::lock_guard lock(m_sessionsMutex);
            if (auto found = m_sessions.find(user); found != m_sessions.end())
                sessionToken = found->second.token;
        }
        if (!sessionToken)
        {
            m_reporting.debug("Mendrix: attempted sso generation without a valid user session {}",
                              boost::uuids::to_string(user.uuid()));
            throw MendrixBrokwireDispatcherError(1, "Mendrix: attempted sso generation without a valid user session");
        }
        requireSession(std::nullopt);
        std::string token;
        TimePoint expiry{};
        require(client.generateLoginOneTimeToken(*sessionToken, token, expiry));
        m_reporting.debug("Mendrix: credentials fetched for {}", boost::uuids::to_string(user.uuid()));
        return std::make_pair(std::move(token), expiry);
    });
}

}  // namespace console
