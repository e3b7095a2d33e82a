#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "db/ResultSet.h"
#include "web/grid/ColumnInfo.h"
#include "web/grid/DbResultProcessor.h"
#include "web/grid/QueryResultSummary.h"
#include "web/http/HttpReply.h"

namespace utils
{
class ISerializer;
}
namespace web
{
class VirtualUsersManager;
}  // namespace web

namespace json_generator
{

// One column of the result as a serialiser writes it.
struct SerializedColumn
{
    const ColumnInfo* column = nullptr;
    // Read from every row, written only when visible.
    bool visible = true;
    // The frontend id is exactly "tags".
    bool isTags = false;
};

// A result processor that answers the request: a page as JSON, one object, the count alone or a CSV
// export. The engine hands it the rows (process), the route then asks for the reply.
class DbResultSerializer : public DbResultProcessor
{
public:
    // Builds the column list and calls serializeRows.
    void process(dbc::ResultSet& rows, const std::vector<const ColumnInfo*>& columns) override;

    virtual std::string makeBody(const QueryResultSummary& summary) = 0;
    // The function runs the query and gives makeBody's text.
    virtual web::HttpReply makeReply(std::function<std::string()> body) = 0;
    virtual void serializeRows(dbc::ResultSet& rows, const std::vector<SerializedColumn>& columns) = 0;

    // The request's "frontendFields"; empty writes every column.
    std::vector<std::string> frontendFields;
    // Folds system users into the virtual user; null writes them as stored.
    const web::VirtualUsersManager* virtualUsers = nullptr;

protected:
    // A cell as read for the column: no value for NULL, the bytes of Uuid and Hex columns, the
    // "0x..." form of HexInt64 columns, the text of others; nested members always read as text.
    static std::optional<std::string> readCell(dbc::ResultSet& rows, std::uint32_t index, const ColumnInfo& column,
                                               bool asText);
    // Writes a cell by the column's frontendType, or by the result's column type when it has none.
    void writeCell(utils::ISerializer& out, dbc::ResultSet& rows, std::uint32_t index, const ColumnInfo& column,
                   const std::optional<std::string>& value) const;
    // The row as one JSON object: plain members first, then the "prefix/name" columns grouped into one
    // object per prefix, in prefix order.
    std::string rowObject(dbc::ResultSet& rows, const std::vector<SerializedColumn>& columns) const;
    // "totalCount", "isTotalCountReal" and "maxId" when known, inside an open object.
    static void writeCountHeader(utils::ISerializer& out, const QueryResultSummary& summary);
};

}  // namespace json_generator
