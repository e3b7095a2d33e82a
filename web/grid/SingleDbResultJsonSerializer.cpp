/*
 * Keeps the first row of a result as JSON text. serializeRows must run before makeBody, which only
 * hands back the text stored by the last call.
 */
#include "web/grid/SingleDbResultJsonSerializer.h"

#include "web/grid/JsonGeneratorError.h"

namespace json_generator
{

void SingleDbResultJsonSerializer::serializeRows(dbc::ResultSet& rows, const std::vector<SerializedColumn>& columns)
{
    if (rows.columnCount() != columns.size())
        throw JsonGeneratorError(
            "Number of columns returned from database doesn't match number of frontend fields used in select");
    // Clearing first makes an empty result give an empty body instead of an earlier row.
    m_object.clear();
    if (rows.next())
        m_object = rowObject(rows, columns);
}

std::string SingleDbResultJsonSerializer::makeBody(const QueryResultSummary&)
{
    return m_object;
}

web::HttpReply SingleDbResultJsonSerializer::makeReply(std::function<std::string()> body)
{
    return web::HttpReply::jsonReply(200, body());
}

}  // namespace json_generator
