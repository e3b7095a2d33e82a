// Incidents kept in this database as the console reads them: the incident, its objects, its graph, the
// graph's stored layout and the user's current incident.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <vector>

#include "common/utils/DateTimeText.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/Ticks.h"
#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/access/IncidentGraphReader.h"
#include "db/access/IncidentsDataAccess.h"
#include "db/access/LocalizedName.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/SqlIdentifier.h"

namespace da::incident_reads_detail
{

void bindUuid(dbc::PreparedStatement& statement, std::uint32_t index, const boost::uuids::uuid& uuid)
{
    if (uuid.is_nil())
        statement.setNullBinary(index);
    else
        statement.setBytes(index, uuid.data, uuid.size());
}

boost::uuids::uuid readUuid(dbc::ResultSet& rows, std::uint32_t index)
{
    boost::uuids::uuid uuid{};
    if (!rows.isNull(index))
        rows.getBytes(index, uuid.data, uuid.size());
    return uuid;
}

std::tm readTime(dbc::ResultSet& rows, std::uint32_t index)
{
    return rows.isNull(index) ? std::tm{} : rows.getDateTime(index);
}

}  // namespace da::incident_reads_detail

namespace da
{

std::optional<da::Incident> IncidentsDataAccess::getIncident(std::int32_t incidentId)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<da::Incident> {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_INCIDENT">()));
        prepared->setInt32(0, languageId());
        prepared->setInt32(1, incidentId);
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        da::Incident read;
        read.name = rows->getString(1);
        read.description = rows->getString(2);
        read.recommendedActions = rows->getString(3);
        read.status = static_cast<incidents::IncidentStatus>(rows->getInt32(4));
        read.severity = static_cast<incidents::IncidentSeverity>(rows->getInt32(5));
        read.investigatedByKorvan = rows->getBool(6);
        read.author = {da::incident_reads_detail::readUuid(*rows, 7), rows->getString(8)};
        read.assignee = {da::incident_reads_detail::readUuid(*rows, 9), rows->getString(10)};
        read.modulesCount = rows->getUInt32(11);
        read.alarmsCount = rows->getUInt32(12);
        read.computersCount = rows->getUInt32(13);
        read.processesCount = rows->getUInt32(14);
        read.accessGroup = rows->getInt32(15);
        read.accessGroupPath = rows->getString(16);
        if (!rows->isNull(17))
            read.tags = da::parseJsonArrayColumn(rows->getString(17));
        read.creationTime = da::incident_reads_detail::readTime(*rows, 18);
        if (!rows->isNull(22))
            read.statusReason = static_cast<incidents::IncidentStatusReason>(rows->getInt32(22));
        return read;
    });
}

std::optional<std::int32_t> IncidentsDataAccess::getIncidentStatus(std::int32_t incidentId)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<std::int32_t> {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_INCIDENT_STATUS">()));
        prepared->setInt32(0, incidentId);
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        return rows->getInt32(0);
    });
}

std::vector<da::IncidentRelatedObject>
IncidentsDataAccess::getIncidentObjects(std::int32_t incidentId, std::optional<ah::DatabaseObjectType> type,
                                        std::optional<std::int32_t> limit)
{
    const ESqlStatement statement = !type   ? dbc::sqlStatement<"GET_INCIDENT_OBJECTS">()
                                    : limit ? dbc::sqlStatement<"GET_INCIDENT_OBJECTS_OF_TYPE_WITH_LIMIT">()
                                            : dbc::sqlStatement<"GET_INCIDENT_OBJECTS_OF_TYPE">();
    return retrySqlValue([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(statements().getStatement(statement));
        prepared->setInt32(0, incidentId);
        if (type)
            prepared->setInt32(1, static_cast<std::int32_t>(*type));
        if (type && limit)
            prepared->setInt32(2, *limit);
        auto rows = prepared->executeQuery();
        std::vector<da::IncidentRelatedObject> read;
        while (rows && rows->next())
            read.push_back({rows->getInt64(0), static_cast<ah::DatabaseObjectType>(rows->getUInt32(1)),
                            da::incident_reads_detail::readTime(*rows, 2), rows->getBool(3)});
        return read;
    });
}

da::IncidentGraph IncidentsDataAccess::getIncidentGraph(std::int32_t incidentId)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        const dbc::SqlRequest request = statements().formatStatement(
            dbc::sqlStatement<"GET_INCIDENT_GRAPH">(), dbc::SqlIdentifier("incidents_objects"),
            dbc::SqlIdentifier("incident_edges"), dbc::SqlIdentifier("incidents_objects"));
        auto prepared = connection->prepareCachedStatement(request);
        prepared->setInt32(0, incidentId);
        prepared->setInt32(1, incidentId);
        auto rows = prepared->executeQuery();
        da::IncidentGraphReader reader;
        if (rows)
            reader.read(*rows);
        return reader.take();
    });
}

std::optional<std::string> IncidentsDataAccess::getIncidentGraphBlob(std::int32_t incidentId,
                                                                     const std::array<std::uint8_t, 20>& graphHash)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<std::string> {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_INCIDENT_GRAPH_BLOB">()));
        prepared->setInt32(0, incidentId);
        prepared->setBytes(1, graphHash.data(), graphHash.size());
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        return rows->getString(0);
    });
}

std::optional<std::int32_t> IncidentsDataAccess::getCurrentIncidentId(const boost::uuids::uuid& user)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<std::int32_t> {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_CURRENT_INCIDENT_ID">()));
        da::incident_reads_detail::bindUuid(*prepared, 0, user);
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        return rows->getInt32(0);
    });
}

std::vector<da::Comment> IncidentsDataAccess::getComments(std::int64_t objectId, ah::DatabaseObjectType type,
                                                          const std::vector<std::int32_t>& groupIds)
{
    std::string groups;
    for (const std::int32_t id : groupIds)
        groups += (groups.empty() ? "" : ",") + std::to_string(id);
    // No group at all still makes a valid list, one that matches none.
    if (groups.empty())
        groups = "-1";
    return retrySqlValue([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().formatStatement(dbc::sqlStatement<"GET_COMMENTS">(), dbc::SqlFragment(groups)));
        prepared->setInt64(0, objectId);
        prepared->setInt32(1, static_cast<std::int32_t>(type));
        auto rows = prepared->executeQuery();
        std::vector<da::Comment> read;
        while (rows && rows->next())
            read.push_back({rows->getInt32(0), rows->getString(1), rows->getString(2),
                            da::incident_reads_detail::readTime(*rows, 3),
                            da::incident_reads_detail::readTime(*rows, 4),
                            da::incident_reads_detail::readUuid(*rows, 5)});
        return read;
    });
}

}  // namespace da

namespace da::incident_reads_detail
{

// The group ids of a statement's list; a list that matches nothing when there are none.
std::string groupList(const std::vector<std::int32_t>& groupIds)
{
    std::string list;
    for (const std::int32_t id : groupIds)
        list += (list.empty() ? "" : ",") + std::to_string(id);
    return list.empty() ? "-1" : list;
}

}  // namespace da::incident_reads_detail

namespace da
{

std::vector<da::IncidentCountByAuthor>
IncidentsDataAccess::getTopIncidentCountByAuthor(const std::vector<std::int32_t>& groupIds, std::uint64_t limit,
                                                 const da::WebConsoleUserEx* representative,
                                                 const std::vector<boost::uuids::uuid>& systemUsers)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        auto prepared = connection->prepareStatement(
            statements().formatStatement(dbc::sqlStatement<"GET_TOP_INCIDENT_COUNT_BY_AUTHOR">(),
                                         dbc::SqlFragment(da::incident_reads_detail::groupList(groupIds))));
        auto rows = prepared->executeQuery();
        std::vector<da::IncidentCountByAuthor> read;
        std::int32_t merged = 0;
        bool matched = false;
        while (rows && rows->next())
        {
            da::IncidentCountByAuthor author{rows->getString(1), static_cast<std::int32_t>(rows->getInt64(0)),
                                             da::incident_reads_detail::readUuid(*rows, 2)};
            if (representative && std::find(systemUsers.begin(), systemUsers.end(), author.uuid) != systemUsers.end())
            {
                merged += author.count;
                matched = true;
            }
            else
                read.push_back(std::move(author));
        }
        if (matched)
        {
            read.push_back({representative->name, merged, representative->uuid});
            std::stable_sort(read.begin(), read.end(),
                             [](const auto& left, const auto& right) { return left.count > right.count; });
        }
        if (read.size() > limit)
            read.resize(limit);
        return read;
    });
}

std::vector<da::DailyObjects> IncidentsDataAccess::getIncidentsTimeline(const std::vector<std::int32_t>& groupIds)
{
    constexpr int kDays = 30;
    return retrySqlValue([&](dbc::Connection* connection) {
        // Days are UTC days throughout: the statement's dates and the buckets agree whatever the server's
        // own time zone.
        const std::int64_t nowSeconds =
            utils::defaultTimeSource().now().time_since_epoch().count() / utils::kTicksPerSecond;
        const std::int64_t secondsPerDay = utils::kTicksPerDay / utils::kTicksPerSecond;
        const std::int64_t today = nowSeconds - nowSeconds % secondsPerDay;
        const std::int64_t first = today - (kDays - 1) * secondsPerDay;
        std::map<std::int64_t, std::int64_t> counts;
        auto prepared = connection->prepareStatement(
            statements().formatStatement(dbc::sqlStatement<"GET_DAILY_INCIDENTS_STATS">(),
                                         dbc::SqlFragment(da::incident_reads_detail::groupList(groupIds))));
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
        {
            if (rows->isNull(0))
                continue;
            const std::int64_t day = utils::utcSecondsFromTm(rows->getDateTime(0));
            // A day outside the 30 shown (a clock that moved on since the statement ran) is left out.
            if (day >= first && day <= today)
                counts[day - day % secondsPerDay] += rows->getInt64(1);
        }
        std::vector<da::DailyObjects> read;
        for (std::int64_t day = first; day <= today; day += secondsPerDay)
        {
            const auto found = counts.find(day);
            const std::time_t time = static_cast<std::time_t>(day);
            std::tm fields{};
            ::gmtime_r(&time, &fields);
            char text[32];
            std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &fields);
            read.push_back({found == counts.end() ? 0 : found->second, text});
        }
        return read;
    });
}

}  // namespace da
