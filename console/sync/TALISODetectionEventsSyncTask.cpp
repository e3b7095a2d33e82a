#include "console/sync/TALISODetectionEventsSyncTask.h"

#include <charconv>
#include <chrono>
#include <set>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "common/config/ConfigurationManager.h"
#include "common/errors/LogCaught.h"
#include "common/reporting/IReporting.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/TimestampText.h"
#include "common/utils/UuidText.h"
#include "console/connector/IKorvanOrvelConnector.h"
#include "console/connector/KorvanOrvelConnectorError.h"
#include "console/sync/SyncSettings.h"
#include "db/SQLException.h"
#include "db/access/IConfigurationData.h"
#include "db/access/IConsoleSyncData.h"
#include "db/statements/RetrySqlCall.h"

namespace console_sync
{

namespace
{

constexpr const char* kLastAlarmCsnKey = "LastAlarmCSN";
constexpr const char* kLastAlarmUuidKey = "LastAlarmUuid";

std::string alarmTime(std::int64_t ticks)
{
    return utils::formatTimestamp(utils::TimePoint(utils::Ticks(ticks)), "{:%Y-%m-%d %H:%M:%S}", false, false);
}

da::AlarmReportingInfo toReportingInfo(const da::AlarmReportRow& row)
{
    da::AlarmReportingInfo info;
    info.severityScore = row.severityScore;
    info.time = row.occurred.time_since_epoch().count();
    info.ruleName = row.ruleName;
    info.alarmUuid = row.alarmUuid;
    info.alarmId = row.alarmId;
    info.computerUuid = row.computerUuid;
    info.moduleIdentifier = row.moduleIdentifier;
    info.imagePath = row.processName;
    info.userName = row.userName;
    info.computerSeverityScore = row.computerSeverityScore;
    info.triggerEvent = row.triggerEvent;
    info.operation = row.operation;
    info.commandLine = row.commandLine;
    info.extended = row.extended;
    return info;
}

taliso::VqToMendrixDetectionEventState toConsoleState(const da::DetectionResolutionState& state)
{
    taliso::VqToMendrixDetectionEventState consoleState;
    consoleState.eventUuid = state.eventUuid;
    consoleState.muted = state.muted;
    consoleState.score = state.score;
    consoleState.sourceUuid = state.sourceUuid;
    consoleState.sourceProductId = state.sourceProductId;
    consoleState.userUuid = taliso::UserUuid(state.userUuid);
    return consoleState;
}

// A stored position: base-10 text of the type, leading blanks and a sign allowed, as the position was written.
// The failures carry the texts the error lines show.
template <typename T>
T parsePosition(const std::string& text, const char* function)
{
    T value{};
    std::size_t begin = text.find_first_not_of(" \t\n\r\f\v");
    if (begin == std::string::npos)
        begin = text.size();
    if (begin < text.size() && text[begin] == '+')
        ++begin;
    const char* first = text.data() + begin;
    const auto [rest, error] = std::from_chars(first, text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range)
        throw std::out_of_range(fmt::format("{} argument out of range", function));
    if (error != std::errc() || rest == first)
        throw std::invalid_argument(fmt::format("invalid {} argument", function));
    return value;
}

}  // namespace

TALISODetectionEventsSyncTask::TALISODetectionEventsSyncTask(
    IReporting& reporting, bool pullStates, utils::ConfigurationManager& configuration,
    console::IKorvanOrvelConnector* connector, da::DataAreasSupplier<da::IConsoleSyncData, da::IConfigurationData> data,
    utils::ITimeSource& time)
    : utils::PeriodicTask([this] { run(); }, reporting, kName, {}, utils::Ticks::max(), time),
      m_configuration(configuration),
      m_connector(connector),
      m_data(std::move(data)),
      m_batchLimit(configuration.getIntAtPath("Server.MendrixAlarmExportItemsLimit", kDefaultBatchLimit)),
      m_pullStates(pullStates)
{
    setInterval(console_sync::readDuration(configuration, "Server.DetectionsSyncInterval", kDefaultInterval,
                                           utils::Ticks(utils::kTicksPerMinute)));
}

void TALISODetectionEventsSyncTask::run()
{
    if (m_pullStates && m_connector->serverAtLeast_7_0_182().value_or(false))
        pullStates();
    pushAlarms();
    pushResolutions();
}

void TALISODetectionEventsSyncTask::reportConnectorError(const std::exception& e, const std::string& text)
{
    const auto* connectorError = dynamic_cast<const console::KorvanOrvelConnectorError*>(&e);
    const int level = connectorError != nullptr && m_connector->isTransientError(*connectorError) ? Debug : Error;
    reporting().logWithException(level, e, "{}", text);
}

void TALISODetectionEventsSyncTask::pullStates()
{
    try
    {
        const std::int64_t position = console_sync::readServerInt64(m_configuration, kLastAlarmCsnKey, 0);
        auto [states, lastCsn] = m_connector->getDetectionEventsState(position).get();

        // An answer that continues the previous one begins with the previous answer's last state; anything else
        // means the console lost the thread, and the next run starts from the beginning.
        if (position != 0)
        {
            const boost::uuids::uuid lastUuid = console_sync::readServerUuid(m_configuration, kLastAlarmUuidKey);
            if (states.empty() || states.front().detectionUuid != lastUuid)
            {
                console_sync::removeServerValue(m_configuration, kLastAlarmCsnKey);
                console_sync::removeServerValue(m_configuration, kLastAlarmUuidKey);
                return;
            }
        }

        const auto [access, settings] = m_data();
        if (!states.empty())
        {
            const std::size_t fresh = states.size() - (position != 0 ? 1 : 0);
            if (fresh != 0)
            {
                std::vector<da::PendingDetectionState> pending;
                pending.reserve(states.size());
                for (const auto& state : states)
                    pending.push_back({state.detectionUuid, state.muted, state.changedBy.uuid()});
                access->updatePendingDetectionEvents(pending);
                reporting().debug("{}: Alarm sync received {}, last CSN = {}", getName(), fresh, lastCsn);
            }
            console_sync::writeServerValue(m_configuration, kLastAlarmCsnKey, std::to_string(lastCsn));
            console_sync::writeServerValue(m_configuration, kLastAlarmUuidKey,
                                           utils::toUuidString(states.back().detectionUuid));
        }

        if (const std::uint64_t merged = access->mergePendingDetectionEvents(); merged > 0)
            reporting().debug("{}: Alarm sync updated {}", getName(), merged);

        std::set<taliso::UserUuid> distinctUsers;
        for (const auto& state : states)
            distinctUsers.insert(state.changedBy);
        const std::vector<taliso::UserUuidNamePair> names =
            m_connector->getUserNames(std::vector<taliso::UserUuid>(distinctUsers.begin(), distinctUsers.end())).get();
        std::vector<da::ConsoleUserName> rows;
        rows.reserve(names.size());
        for (const auto& name : names)
            rows.push_back({name.uuid.uuid(), name.name});
        access->updateMendrixUserNames(rows);
    }
    catch (const dbc::SQLException& e)
    {
        reporting().error("{}: Error while synchronizing threats to the database", getName());
        dbc::errorLocalized(reporting(), e);
    }
    catch (const console::KorvanOrvelConnectorError& e)
    {
        reportConnectorError(e, fmt::format("{}: Error while getting threats information", getName()));
    }
}

void TALISODetectionEventsSyncTask::pushAlarms()
{
    try
    {
        const auto [access, settings] = m_data();
        if (m_lastExportedAlarmId == -1)
        {
            const std::optional<std::string> stored = settings->getConfigValue(kAlarmPositionKey);
            if (!stored)
                return;
            m_lastExportedAlarmId = parsePosition<std::int32_t>(*stored, "stoi");
        }

        da::AlarmReportBatch batch =
            m_connector->isGrpcConnector()
                ? access->getExtendedAlarmsBatchForReporting(m_batchLimit, m_lastExportedAlarmId)
                : access->getAlarmsBatchForReporting(m_batchLimit, m_lastExportedAlarmId);
        m_alarmRows = std::move(batch.alarms);
        const int next = batch.lastReadId;
        if (!m_alarmRows.empty())
        {
            m_alarms.reserve(m_alarmRows.size());
            for (const auto& row : m_alarmRows)
                m_alarms.push_back(toReportingInfo(row));
            const std::size_t count = m_alarms.size();
            const std::int64_t firstId = m_alarms.front().alarmId;
            const std::string firstTime = alarmTime(m_alarms.front().time);
            const std::string lastTime = alarmTime(m_alarms.back().time);

            const auto startedAt = clock().steadyNow();
            m_connector->publishAlarmLogs(std::move(m_alarms)).get();
            const auto took = console_sync::splitDuration(console_sync::elapsedSince(clock(), startedAt));
            reporting().debug("{}: Successfully pushed {} alarms starting from {} ({}) up to {} ({}). It took {}s {}ms",
                              getName(), count, firstId, firstTime, next, lastTime, took.seconds, took.milliseconds);

            m_lastExportedAlarmId = next;
            settings->setConfigValue(kAlarmPositionKey, std::to_string(next));
        }
    }
    catch (const dbc::SQLException&)
    {
        utils::logCaughtException(reporting(),
                                  fmt::format("{}: Error occurred, when extracting alarm data from DB", getName()));
    }
    catch (const console::KorvanOrvelConnectorError& e)
    {
        reportConnectorError(e, fmt::format("{}: Failed to export alarms starting from the alarm {}", getName(),
                                            static_cast<std::int64_t>(m_lastExportedAlarmId) + 1));
    }
    catch (const std::exception& e)
    {
        reporting().logWithException(
            Error, e, "{}: An unknown error occurred, when trying to export alarms starting from the alarm {}",
            getName(), static_cast<std::int64_t>(m_lastExportedAlarmId) + 1);
    }
    m_alarmRows.clear();
    m_alarms.clear();
}

void TALISODetectionEventsSyncTask::pushResolutions()
{
    try
    {
        const auto [access, settings] = m_data();
        if (m_lastExportedResolvedEventId == -1)
        {
            const std::optional<std::string> stored = settings->getConfigValue(kResolutionPositionKey);
            if (!stored)
                return;
            m_lastExportedResolvedEventId = parsePosition<std::int64_t>(*stored, "stoll");
        }

        da::DetectionResolutionBatch batch =
            access->getAlarmsResolvedInfoBatchForMendrix(m_batchLimit, m_lastExportedResolvedEventId);
        m_resolutions = std::move(batch.states);
        const std::int64_t next = batch.lastReadId;
        if (!m_resolutions.empty())
        {
            std::vector<taliso::VqToMendrixDetectionEventState> states;
            states.reserve(m_resolutions.size());
            for (const auto& resolution : m_resolutions)
                states.push_back(toConsoleState(resolution));
            const std::size_t count = states.size();

            const auto startedAt = clock().steadyNow();
            m_connector->muteDetectionEvents(std::move(states), std::nullopt).get();
            const auto took = console_sync::splitDuration(console_sync::elapsedSince(clock(), startedAt));
            reporting().debug("{}: Successfully pushed {} alarms resolution status. It took {}s {}ms", getName(), count,
                              took.seconds, took.milliseconds);

            m_lastExportedResolvedEventId = next;
            settings->setConfigValue(kResolutionPositionKey, std::to_string(next));
        }
    }
    catch (const dbc::SQLException& e)
    {
        reporting().logWithException(Error, e, "{}: Error occurred, when extracting alarm resolution data from DB",
                                     getName());
    }
    catch (const console::KorvanOrvelConnectorError& e)
    {
        reportConnectorError(e, fmt::format("{}: Failed to export alarm resolutions", getName()));
    }
    catch (const std::exception& e)
    {
        reporting().logWithException(
            Error, e, "{}: Unknown error occurred, when trying to export alarm resolution log to Korvan Orvel",
            getName());
    }
    m_resolutions.clear();
}

}  // namespace console_sync
