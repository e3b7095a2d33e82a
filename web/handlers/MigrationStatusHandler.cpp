#include "web/handlers/MigrationStatusHandler.h"

#include <algorithm>
#include <ctime>
#include <utility>

#include "common/config/ConfigurationManager.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "common/serialization/JsonSerializer.h"
#include "db/access/IPurgeData.h"

namespace web
{
namespace
{

constexpr std::int32_t kPurgeRunning = 3;
constexpr std::int32_t kPurgeFinished = 0;

std::optional<utils::TimePoint> migrationLocalTime(std::tm calendar)
{
    calendar.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&calendar);
    if (seconds == static_cast<std::time_t>(-1))
        return std::nullopt;
    return utils::TimePoint(utils::Ticks(static_cast<std::int64_t>(seconds) * utils::kTicksPerSecond));
}

void writeOptionalTime(utils::ISerializer& serializer, std::string_view name,
                       const std::optional<utils::TimePoint>& time)
{
    serializer.writeName(name);
    if (time)
        serializer.writeTimePoint(*time);
    else
        serializer.writeRaw("null");
}

}  // namespace

MigrationStatusRequest parseMigrationStatusRequest(std::string_view body)
{
    try
    {
        const utils::JsonValuePtr root = utils::JsonValue::parseTextDefault(body);
        if (!root || !root->isObject())
            return {};
        const utils::JsonValuePtr status = root->asObject().find("status");
        if (!status)
            return {};
        if (status->kind() == utils::JsonValue::True || status->kind() == utils::JsonValue::False)
            return {true, status->kind() == utils::JsonValue::True};
        if (status->kind() == utils::JsonValue::Int || status->kind() == utils::JsonValue::UInt)
            return {true, status->asInt() != 0};
        return {};
    }
    catch (const utils::JsonParserError&)
    {
        return {};
    }
}

std::string writeMigrationStatus(const MigrationStatus& status)
{
    utils::JsonSerializer serializer(true);
    serializer.beginObject();
    serializer.writeName("status");
    serializer.writeRaw(status.status ? "true" : "false");
    if (status.purge)
    {
        serializer.writeName("purge");
        serializer.beginObject();
        serializer.writeName("status");
        serializer.writeRaw(status.purge->status ? "true" : "false");
        writeOptionalTime(serializer, "std", status.purge->std);
        writeOptionalTime(serializer, "etc", status.purge->etc);
        serializer.endObject();
    }
    serializer.endObject();
    return serializer.takeText();
}

std::optional<utils::Ticks> averagePurgeDuration(const std::vector<da::PurgeStats>& purges)
{
    utils::Ticks sum{0};
    std::int64_t count = 0;
    for (const da::PurgeStats& purge : purges)
    {
        if (purge.status != kPurgeFinished)
            continue;
        const std::optional<utils::TimePoint> start = migrationLocalTime(purge.startTime);
        const std::optional<utils::TimePoint> end = migrationLocalTime(purge.endTime);
        if (!start || !end)
            continue;
        sum += *end - *start;
        ++count;
    }
    if (count == 0)
        return std::nullopt;
    return utils::Ticks(sum.count() / count);
}

MigrationStatusHandler::MigrationStatusHandler(IReporting& reporting, utils::ConfigurationManager& configuration,
                                               da::DataAreaSupplier<da::IPurgeData> purges, utils::ITimeSource& time)
    : m_reporting(reporting), m_configuration(configuration), m_purges(std::move(purges)), m_time(time)
{
}

bool MigrationStatusHandler::isMigrationOn() const
{
    return m_configuration.getBoolAtPath("Database.Migration", false);
}

utils::TimePoint MigrationStatusHandler::nextScheduledPurgeTime() const
{
    const utils::Ticks scheduled = m_configuration.getDurationAtPath(
        "Database.DBScheduleLocalTime", utils::Ticks(24LL * 3600 * utils::kTicksPerSecond));
    const utils::TimePoint now = m_time.now();
    std::time_t seconds = static_cast<std::time_t>(now.time_since_epoch().count() / utils::kTicksPerSecond);
    std::tm midnight{};
    ::localtime_r(&seconds, &midnight);
    midnight.tm_hour = 0;
    midnight.tm_min = 0;
    midnight.tm_sec = 0;
    const utils::TimePoint today = migrationLocalTime(midnight).value_or(now);
    utils::TimePoint next = today - utils::Ticks(24LL * 3600 * utils::kTicksPerSecond) + scheduled;
    if (next < now)
        next += utils::Ticks(24LL * 3600 * utils::kTicksPerSecond);
    return next;
}

MigrationStatus::Purge MigrationStatusHandler::purgeStatus() const
{
    const std::vector<da::PurgeStats> purges = m_purges()->getPurgeStats();
    const utils::TimePoint next = nextScheduledPurgeTime();
    if (purges.empty())
        return {false, next, std::nullopt};
    const auto latest = std::max_element(purges.begin(), purges.end(),
                                         [](const auto& a, const auto& b) { return a.purgeId < b.purgeId; });
    const bool running = latest->status == kPurgeRunning;
    const std::optional<utils::TimePoint> start = running ? migrationLocalTime(latest->startTime) : next;
    if (!start)
        return {running, std::nullopt, std::nullopt};
    const std::optional<utils::Ticks> average = averagePurgeDuration(purges);
    return {running, start, average ? std::optional<utils::TimePoint>(*start + *average) : std::nullopt};
}

HttpReply MigrationStatusHandler::replyStatus(bool migration) const
{
    MigrationStatus status{migration, std::nullopt};
    if (!migration)
        status.purge = purgeStatus();
    return HttpReply::jsonReply(200, writeMigrationStatus(status));
}

HttpReply MigrationStatusHandler::getStatus(const HttpRequest&, HttpRequestBodyView)
{
    return replyStatus(isMigrationOn());
}

HttpReply MigrationStatusHandler::setStatus(const HttpRequest&, HttpRequestBodyView body)
{
    const MigrationStatusRequest request = parseMigrationStatusRequest(body.text());
    if (!request.valid)
        return HttpReply::jsonReply(400, R"({"message":"Unable to set database migration status"})");
    const bool current = isMigrationOn();
    if (request.value == current)
        return replyStatus(current);
    const MigrationStatus::Purge purge = purgeStatus();
    // A running purge would fight the migration for the database: the mode stays off until it ends.
    if (purge.status && request.value)
        return HttpReply::jsonReply(200, writeMigrationStatus(MigrationStatus{current, purge}));
    // Without a unit that keeps it the switch would be reported done and never happen.
    if (!m_configuration.setValue("Database.Migration", request.value))
    {
        m_reporting.error("Cannot store the database migration status: the server keeps no settings of its own");
        return HttpReply::jsonReply(500, R"({"message":"Unable to set database migration status"})");
    }
    m_configuration.synchronize();
    m_reporting.info("Set database migration status = {}", request.value);
    return HttpReply::jsonReply(200, writeMigrationStatus(MigrationStatus{request.value, std::nullopt}));
}

}  // namespace web
