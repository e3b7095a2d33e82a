#include "console/sync/TALISOExtendedUserInfoTask.h"

#include <algorithm>
#include <chrono>
#include <unordered_set>
#include <vector>

#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "common/utils/ITimeSource.h"
#include "console/connector/IKorvanOrvelConnector.h"
#include "console/connector/KorvanOrvelConnectorError.h"
#include "console/sync/SyncSettings.h"
#include "db/SQLException.h"
#include "db/access/IConsoleSyncData.h"
#include "db/statements/RetrySqlCall.h"

namespace console_sync
{

namespace
{

// The console's answer in the form the database stores; the attributes change places on the way.
da::ExtendedUserInfo toStoredInfo(const taliso::AdExtendedUserInfo& answer)
{
    da::ExtendedUserInfo info;
    info.userSsid = answer.userName;
    info.description = answer.email;
    info.realName = answer.fullName;
    info.jobPosition = answer.phone;
    info.orgPosition = answer.department;
    return info;
}

}  // namespace

struct TALISOExtendedUserInfoTask::Statistics
{
    utils::Ticks consoleTime{};
    utils::Ticks databaseTime{};
    std::size_t updated = 0;
    std::size_t touched = 0;
    bool queried = false;
};

TALISOExtendedUserInfoTask::TALISOExtendedUserInfoTask(IReporting& reporting, std::string name,
                                                       const utils::ConfigurationManager& configuration,
                                                       console::IKorvanOrvelConnector* connector,
                                                       da::DataAreaSupplier<da::IConsoleSyncData> data,
                                                       utils::ITimeSource& time)
    : utils::PeriodicTask([this] { run(); }, reporting, std::move(name), {}, utils::Ticks::max(), time),
      m_connector(connector),
      m_data(std::move(data)),
      m_frequency(console_sync::readDuration(configuration, "Server.AdInfoUpdateFrequency", kDefaultFrequency,
                                             utils::Ticks(utils::kTicksPerSecond)))
{
    setInterval(m_frequency / 4);
}

void TALISOExtendedUserInfoTask::run()
{
    Statistics statistics;
    auto writeStatistics = [&] {
        if (!statistics.queried)
            return;
        const auto console = console_sync::splitDuration(statistics.consoleTime);
        const auto database = console_sync::splitDuration(statistics.databaseTime);
        reporting().debug(
            "TALISOExtendedUserInfoTask: Korvan Orvel query for extended user info was completed in {}s{}ms",
            console.seconds, console.milliseconds);
        reporting().debug("TALISOExtendedUserInfoTask: Updated {} users' info and touched {} in {}s{}ms",
                          statistics.updated, statistics.touched, database.seconds, database.milliseconds);
    };
    try
    {
        refresh(statistics);
        writeStatistics();
    }
    catch (const dbc::SQLException& e)
    {
        writeStatistics();
        dbc::errorLocalized(reporting(), e);
    }
    catch (const console::KorvanOrvelConnectorError& e)
    {
        writeStatistics();
        reporting().logWithException(Error, e,
                                     "Korvan Orvel: Error occurred while getting extended user info from Korvan Orvel");
    }
}

void TALISOExtendedUserInfoTask::refresh(Statistics& statistics)
{
    const std::shared_ptr<da::IConsoleSyncData> access = m_data();
    const std::vector<std::string> users = access->getUsersWithStaleADInfo(m_frequency);
    if (users.empty())
        return;
    reporting().debug("TALISOExtendedUserInfoTask: number of users queried: {}", users.size());
    statistics.queried = true;

    for (std::size_t begin = 0; begin < users.size(); begin += kChunkSize)
    {
        const std::size_t end = std::min(users.size(), begin + kChunkSize);
        std::vector<std::string> chunk(users.begin() + static_cast<std::ptrdiff_t>(begin),
                                       users.begin() + static_cast<std::ptrdiff_t>(end));

        const auto askedAt = clock().steadyNow();
        const std::vector<taliso::AdExtendedUserInfo> answers = m_connector->getComputerUsersInfo(chunk).get();
        statistics.consoleTime += console_sync::elapsedSince(clock(), askedAt);
        statistics.updated += answers.size();

        const auto storedAt = clock().steadyNow();
        std::unordered_set<std::string> answered;
        for (const auto& answer : answers)
        {
            access->setUserInfo(toStoredInfo(answer));
            answered.insert(answer.userName);
        }
        // Users the console did not return count as fresh again, so that they are not asked for on every run.
        std::erase_if(chunk, [&](const std::string& user) { return answered.count(user) != 0; });
        access->setUsersLastUpdated(chunk);
        statistics.touched += chunk.size();
        statistics.databaseTime += console_sync::elapsedSince(clock(), storedAt);
    }
}

}  // namespace console_sync
