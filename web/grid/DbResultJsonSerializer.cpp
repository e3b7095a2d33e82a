/*
 * Collects each row as a finished JSON text and joins these into one page reply. makeReply calls
 * the body function on the caller's thread; that function runs the query, which fills m_entities
 * through serializeRows, before makeBody puts the count header, time and rows together.
 */
#include "web/grid/DbResultJsonSerializer.h"

#include <fmt/format.h>

#include "common/serialization/JsonSerializer.h"
#include "web/grid/JsonGeneratorError.h"

namespace json_generator
{

DbResultJsonSerializer::DbResultJsonSerializer(std::vector<std::string> fields, const web::VirtualUsersManager* users)
{
    frontendFields = std::move(fields);
    virtualUsers = users;
    // Holding a value, even 0, is what asks the engine to store its time.
    totalTime = 0;
}

void DbResultJsonSerializer::serializeRows(dbc::ResultSet& rows, const std::vector<SerializedColumn>& columns)
{
    if (rows.columnCount() != columns.size())
        throw JsonGeneratorError(fmt::format(
            "Number of columns returned from database ({}) doesn't match number of frontend fields used in select ({})",
            rows.columnCount(), columns.size()));
    while (rows.next())
        m_entities.push_back(rowObject(rows, columns));
}

std::string DbResultJsonSerializer::makeBody(const QueryResultSummary& summary)
{
    utils::JsonSerializer out(true);
    out.beginObject();
    writeCountHeader(out, summary);
    if (totalTime)
    {
        out.writeName("totalTime");
        out.writeNumber(*totalTime);
    }
    out.writeName("entities");
    // The entries are JSON already, so they go in unescaped; no rows give [].
    out.writeRaw(fmt::format("[{}]", fmt::join(m_entities, ",")));
    out.endObject();
    return out.takeText();
}

web::HttpReply DbResultJsonSerializer::makeReply(std::function<std::string()> body)
{
    return web::HttpReply::jsonReply(200, body());
}

}  // namespace json_generator
