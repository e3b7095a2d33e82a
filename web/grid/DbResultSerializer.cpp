/*
 * Turns database cells into output values for the serializers derived from this class. process
 * decides for each column whether it is shown and passes the list to the derived serializeRows,
 * which walks the rows. A cell then takes two steps: readCell fetches it as text or bytes, and
 * writeCell formats it by the column's frontendType, so both must be given the same index and
 * column. rowObject combines them into one JSON object per row.
 */
#include "web/grid/DbResultSerializer.h"

#include <cctype>
#include <cstdint>
#include <map>
#include <string_view>

#include <boost/uuid/uuid.hpp>
#include <fmt/format.h>

#include "common/json/JsonArray.h"
#include "common/json/JsonParserError.h"
#include "common/json/JsonValue.h"
#include "common/serialization/ISerializer.h"
#include "common/serialization/JsonSerializer.h"
#include "common/utils/HexText.h"
#include "common/utils/UuidText.h"
#include "web/access/VirtualUsersManager.h"
#include "web/grid/JsonGeneratorError.h"

namespace json_generator
{

namespace result_serializer_detail
{

bool equalIgnoringCase(std::string_view left, std::string_view right) noexcept
{
    if (left.size() != right.size())
        return false;
    for (std::size_t i = 0; i < left.size(); ++i)
    {
        // toupper is undefined for negative values other than EOF, so bytes above 127 need the
        // cast where char is signed.
        if (std::toupper(static_cast<unsigned char>(left[i])) != std::toupper(static_cast<unsigned char>(right[i])))
            return false;
    }
    return true;
}

// "2024-05-06 07:08:09" becomes "2024-05-06T07:08:09Z"; a bare date only gets the Z.
std::string isoTimestamp(std::string text)
{
    // Index 10 is the separator behind "YYYY-MM-DD"; a ten-character date has no such character to
    // overwrite.
    if (text.size() > 10)
        text[10] = 'T';
    text.push_back('Z');
    return text;
}

std::string uuidText(const std::string& bytes)
{
    // The size is checked before the copy because the target holds exactly 16 bytes.
    if (bytes.size() != boost::uuids::uuid::static_size())
        throw JsonGeneratorError("Column defined as Uuid doesn't match uuid size");
    boost::uuids::uuid uuid{};
    std::copy(bytes.begin(), bytes.end(), uuid.begin());
    return utils::toUuidString(uuid);
}

// Without a manager, or when the text is no UUID, the text is returned as stored. A UUID the
// manager knows gives the UUID of the user found there, and other UUIDs are written back in the
// common text form.
std::string systemUserText(const std::string& text, const web::VirtualUsersManager* virtualUsers)
{
    if (!virtualUsers)
        return text;
    const auto uuid = utils::tryParseUuid(text, true);
    if (!uuid)
        return text;
    if (const auto* user = virtualUsers->findVirtualUser(*uuid))
        return utils::toUuidString(user->uuid);
    return utils::toUuidString(*uuid);
}

// JSON text of a Json column. The writer embeds documents (objects and arrays); a cell holding a bare
// value such as null, a number or a string is valid JSON as well and is embedded as that value rather
// than failing the page.
// A bare JSON value (null, a number, a string) in its compact form; nothing for any other text.
std::optional<std::string> bareJsonValue(const std::string& text)
{
    try
    {
        const utils::JsonValuePtr wrapped = utils::JsonValue::parseTextShared("[" + text + "]", true);
        const auto& elements = wrapped->asArray().elements();
        // The text 5 is parsed as [5] and gives 5, while 1,2 has two elements and an empty text
        // none, so both of these give nothing.
        if (elements.size() != 1)
            return std::nullopt;
        return utils::JsonValue::write(elements.front().get());
    }
    catch (const utils::JsonParserError&)
    {
        return std::nullopt;
    }
}

void writeJsonCell(utils::ISerializer& out, const std::string& text)
{
    try
    {
        out.writeJsonText(text);
    }
    catch (const utils::JsonParserError&)
    {
        const auto bare = bareJsonValue(text);
        // Rethrows the error of writeJsonText, which concerns the cell's own text rather than the
        // bracketed one.
        if (!bare)
            throw;
        out.writeRaw(*bare);
    }
}

}  // namespace result_serializer_detail

void DbResultSerializer::process(dbc::ResultSet& rows, const std::vector<const ColumnInfo*>& columns)
{
    std::vector<SerializedColumn> list;
    list.reserve(columns.size());
    for (const ColumnInfo* column : columns)
    {
        bool visible = frontendFields.empty();
        for (const auto& field : frontendFields)
        {
            if (visible)
                break;
            visible = result_serializer_detail::equalIgnoringCase(field, column->frontendId);
        }
        // Hidden columns stay in the list, so a position in it is also the column's index in the
        // result set. The list points to the ColumnInfo objects, which must live until
        // serializeRows returns.
        list.push_back(SerializedColumn{column, visible, column->frontendId == "tags"});
    }
    serializeRows(rows, list);
}

std::optional<std::string> DbResultSerializer::readCell(dbc::ResultSet& rows, std::uint32_t index,
                                                        const ColumnInfo& column, bool asText)
{
    if (rows.isNull(index))
        return std::nullopt;
    if (!asText)
    {
        switch (column.frontendType)
        {
        case FrontendType::Uuid:
        case FrontendType::Hex: {
            // getString gives the stored bytes unchanged, embedded zeros included.
            return rows.getString(index);
        }
        case FrontendType::HexInt64:
            // The cast shows negative numbers as their 64-bit pattern: 255 gives 0xFF and -1 gives
            // 0xFFFFFFFFFFFFFFFF.
            return fmt::format("0x{:X}", static_cast<std::uint64_t>(rows.getInt64(index)));
        default:
            break;
        }
    }
    return rows.getString(index);
}

void DbResultSerializer::writeCell(utils::ISerializer& out, dbc::ResultSet& rows, std::uint32_t index,
                                   const ColumnInfo& column, const std::optional<std::string>& value) const
{
    if (!value)
    {
        out.writeRaw("null");
        return;
    }
    switch (column.frontendType)
    {
    case FrontendType::Boolean:
        // Anything but the exact text "0" counts as true.
        out.writeRaw(*value == "0" ? "false" : "true");
        return;
    case FrontendType::Timestamp:
        out.writeString(result_serializer_detail::isoTimestamp(*value));
        return;
    case FrontendType::Json:
        result_serializer_detail::writeJsonCell(out, *value);
        return;
    case FrontendType::Uuid:
        out.writeString(result_serializer_detail::uuidText(*value));
        return;
    case FrontendType::Hex:
        out.writeString(utils::toHexString(value->data(), value->size(), false));
        return;
    case FrontendType::SystemUser:
        out.writeString(result_serializer_detail::systemUserText(*value, virtualUsers));
        return;
    case FrontendType::HexInt64:
        out.writeString(*value);
        return;
    case FrontendType::Plain:
        break;
    }
    // Plain columns go by the database type. The comparison relies on the order of the
    // enumerators: types from Tiny to Bit are written without quotes, so their text must be valid
    // JSON by itself.
    const dbc::ColumnType type = rows.columnType(index);
    if (type >= dbc::ColumnType_Tiny && type <= dbc::ColumnType_Bit)
        out.writeRaw(*value);
    else if (type == dbc::ColumnType_Timestamp || type == dbc::ColumnType_DateTime)
        out.writeString(result_serializer_detail::isoTimestamp(*value));
    else
        out.writeString(*value);
}

std::string DbResultSerializer::rowObject(dbc::ResultSet& rows, const std::vector<SerializedColumn>& columns) const
{
    utils::JsonSerializer out(true);
    out.beginObject();
    std::map<std::string, std::vector<std::uint32_t>> groups;
    for (std::uint32_t i = 0; i < columns.size(); ++i)
    {
        const auto& entry = columns[i];
        if (!entry.visible)
            continue;
        const std::string& id = entry.column->frontendId;
        const auto slash = id.find('/');
        if (slash != std::string::npos)
        {
            // Columns of one prefix need not be adjacent in the select, so they are gathered first
            // and their object is opened once. "owner/name" goes to group "owner" as "name", and
            // "a/b/c" goes to group "a" as "b/c".
            groups[id.substr(0, slash)].push_back(i);
            continue;
        }
        out.writeName(id);
        writeCell(out, rows, i, *entry.column, readCell(rows, i, *entry.column, false));
    }
    for (const auto& [prefix, members] : groups)
    {
        out.writeName(prefix);
        out.beginObject();
        for (std::uint32_t i : members)
        {
            const ColumnInfo& column = *columns[i].column;
            out.writeName(std::string_view(column.frontendId).substr(column.frontendId.find('/') + 1));
            // Read as text, a HexInt64 member takes getString's text here instead of the 0x form
            // it has outside a group.
            writeCell(out, rows, i, column, readCell(rows, i, column, true));
        }
        out.endObject();
    }
    out.endObject();
    return out.takeText();
}

void DbResultSerializer::writeCountHeader(utils::ISerializer& out, const QueryResultSummary& summary)
{
    out.writeName("totalCount");
    out.writeNumber(summary.totalCount);
    out.writeName("isTotalCountReal");
    out.writeRaw(summary.isTotalCountReal ? "true" : "false");
    // An unknown maxId leaves the member out instead of writing null.
    if (summary.maxId)
    {
        out.writeName("maxId");
        out.writeNumber(*summary.maxId);
    }
}

}  // namespace json_generator
