/*
 * Drives the management console through a plugin that takes a request as JSON text and fills in a
 * JSON reply. An operation builds its fields with Members, wraps them in envelope under the
 * message type name and hands them to sendRequest; the reply is then parsed inside a try block,
 * and checkReply turns the outcome into a bool plus the last error text and code. Log messages are
 * assembled with Symbols and sent by publishLogMessage, while list queries go through report,
 * which parses a column-oriented ReportTable and passes a ReportRow per row to a callback. The
 * last error is shared state that a later request overwrites, so it has to be read right after a
 * failed call.
 */
#include "console/legacy/TALISOBrokwire.h"

#include <algorithm>
#include <ctime>
#include <exception>
#include <filesystem>
#include <regex>

#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <fmt/format.h>

#include "common/json/JsonArray.h"
#include "common/json/JsonEscape.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "common/utils/TextConversion.h"
#include "console/audit/AuditMessageBuilder.h"

namespace console
{

namespace
{

// Serves both outcomes: simpleRequest reads its "result" flag, and checkReply takes the message
// from its "error" member once a request has been refused.
const char* const kSimpleResponse = "Taliso.Brokwire.SimpleResponse";
const char* const kLoginRequest = "Taliso.Common.NetworkMessage.ConsoleApi.SessionManagement.RpcAuthLoginRequest";
const char* const kLoginResponse = "Taliso.Common.NetworkMessage.ConsoleApi.SessionManagement.RpcAuthLoginResponse";
const char* const kRenewRequest =
    "Taliso.Common.NetworkMessage.ConsoleApi.SessionManagement.RpcRenewSessionTokenRequest";
const char* const kRenewResponse =
    "Taliso.Common.NetworkMessage.ConsoleApi.SessionManagement.RpcRenewSessionTokenResponse";

// Builds one object's text with members in the order they are added.
class Members
{
public:
    // Escapes and quotes the value, so callers pass plain text. Text that is already JSON must go
    // through raw instead, or it would arrive as one quoted string.
    Members& string(const char* name, const std::string& value)
    {
        return raw(name, "\"" + utils::jsonEscaped(value) + "\"");
    }
    Members& boolean(const char* name, bool value) { return raw(name, value ? "true" : "false"); }
    // Takes a signed 64-bit value, so unsigned 32-bit symbol numbers fit unchanged. Unsigned
    // 64-bit resource ids are formatted by Symbols::resourceId and do not pass through here.
    Members& number(const char* name, std::int64_t value) { return raw(name, std::to_string(value)); }
    // Inserts the value verbatim, so it must already be a complete JSON value such as the text()
    // of another Members. Only the name is escaped. Names are not compared with earlier ones:
    // adding a name twice writes it twice.
    Members& raw(const char* name, const std::string& value)
    {
        // An empty m_text marks the first member, which gets no comma in front.
        if (!m_text.empty())
            m_text += ',';
        m_text += "\"" + utils::jsonEscaped(name) + "\": " + value;
        return *this;
    }
    // Adds the braces only on output, so more members can still be added afterwards. With no
    // members the result is "{}", a valid empty object.
    std::string text() const { return "{" + m_text + "}"; }

private:
    // The members joined by commas, without the surrounding braces.
    std::string m_text;
};

// The object under the reply type's member; throws when the text is not JSON or lacks the member.
utils::JsonValuePtr replyBody(const char* text, const char* type)
{
    // A missing text ends as an exception just like a wrong reply does, so callers handle both in
    // one catch block.
    if (text == nullptr)
        throw std::runtime_error("no reply");
    utils::JsonValuePtr root = utils::JsonValue::parseTextShared(text, true);
    utils::JsonValuePtr body = root->asObject().find(type);
    // Guarantees that the returned body is an object, which lets callers use asObject() on it
    // without testing its kind again.
    if (!body || !body->isObject())
        throw std::runtime_error("reply of another type");
    return body;
}

// Distinguishes a missing member, which throws, from one that says false, which is an ordinary
// answer returned to the caller.
bool requiredBool(const utils::JsonValuePtr& body, const char* name)
{
    const utils::JsonValuePtr member = body->asObject().find(name);
    if (!member)
        throw std::runtime_error("missing member");
    return member->asBool();
}

// An absent member gives nullopt, while a present but empty text gives an engaged empty string.
// checkReply depends on this difference when it reads "provisionedMobileAppUrl".
std::optional<std::string> optionalString(const utils::JsonValuePtr& body, const char* name)
{
    const utils::JsonValuePtr member = body->asObject().find(name);
    if (!member)
        return std::nullopt;
    return member->asString();
}

// Insists only on presence: an empty text passes. Callers that need content, such as
// createConnection and getServerInfo, test for it themselves.
std::string requiredString(const utils::JsonValuePtr& body, const char* name)
{
    std::optional<std::string> text = optionalString(body, name);
    if (!text)
        throw std::runtime_error("missing member");
    return *text;
}

// Reads the {"uuid": "..."} form that the console wraps around identifiers. An empty text stands
// for no identifier and yields the nil UUID, which login then uses to refuse a reply without a
// user.
boost::uuids::uuid readUuidObject(const utils::JsonValuePtr& value)
{
    const std::string text = requiredString(value, "uuid");
    if (text.empty())
        return {};
    return boost::uuids::string_generator()(text);  // throws on a text that is not a UUID
}

// Nests the identifier twice, as in {"uuid": {"uuid": "..."}, "versionGuard": 7}, because the
// outer "uuid" member is itself a UUID object. The guard is written unsigned: a revision of -1
// goes out as 4294967295, and readIdentification turns it back into -1.
std::string identificationObject(const taliso::TaskIdentification& identification)
{
    return Members()
        .raw("uuid", Members().string("uuid", boost::uuids::to_string(identification.uuid)).text())
        .number("versionGuard", static_cast<std::uint32_t>(identification.versionGuard))
        .text();
}

// Counterpart of identificationObject. Both members are required, since requests such as
// removeServerTask send the identifier together with its guard.
taliso::TaskIdentification readIdentification(const utils::JsonValuePtr& value)
{
    const utils::JsonValuePtr uuid = value->asObject().find("uuid");
    const utils::JsonValuePtr guard = value->asObject().find("versionGuard");
    if (!uuid || !guard)
        throw std::runtime_error("missing member");
    // The console writes the guard unsigned; it is a signed 32-bit revision.
    return taliso::TaskIdentification{readUuidObject(uuid), static_cast<std::int32_t>(guard->asInt())};
}

// {"year", "month", "day", "hour", "minute", "second"} of a UTC time.
utils::TimePoint readDateObject(const utils::JsonValuePtr& value)
{
    // A missing part throws instead of counting as zero, so an incomplete date is never taken for
    // a real one.
    auto part = [&](const char* name) {
        const utils::JsonValuePtr member = value->asObject().find(name);
        if (!member)
            throw std::runtime_error("missing member");
        return static_cast<int>(member->asInt());
    };
    std::tm broken{};
    // std::tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2.
    // dateObject applies the opposite offsets.
    broken.tm_year = part("year") - 1900;
    broken.tm_mon = part("month") - 1;
    broken.tm_mday = part("day");
    broken.tm_hour = part("hour");
    broken.tm_min = part("minute");
    broken.tm_sec = part("second");
    // Reads the fields as UTC whatever the local time zone is; mktime would shift the result by
    // the zone's offset. Out-of-range fields are carried over and not rejected, so April 31
    // becomes May 1.
    const std::time_t seconds = timegm(&broken);
    return utils::TimePoint(std::chrono::seconds(seconds));
}

// Needs both the token text and its expiry and throws when either is missing. login tolerates that
// and goes on without a session, while renewSessionToken treats it as a failed renewal.
taliso::SessionToken readSessionToken(const utils::JsonValuePtr& value)
{
    const utils::JsonValuePtr expiry = value->asObject().find("expirationDate");
    if (!expiry)
        throw std::runtime_error("missing member");
    return taliso::SessionToken{requiredString(value, "sessionToken"), readDateObject(expiry)};
}

// Writes the form that readUuidObject reads. A nil UUID is written out as its zeros and not as an
// empty text, though both read back as nil.
std::string uuidObject(const boost::uuids::uuid& uuid)
{
    return Members().string("uuid", boost::uuids::to_string(uuid)).text();
}

// A UTC time broken down; a time before 1970 leaves every field zero.
std::string dateObject(utils::TimePoint time)
{
    // The count is in utils::Ticks and is negative for times before 1970.
    const std::int64_t ticks = time.time_since_epoch().count();
    std::tm broken{};
    // A negative count skips the conversion and leaves the zeroed fields, so the offsets below
    // write year 1900, month 1, day 0 and a time of 0:0:0.
    if (ticks >= 0)
    {
        // Integer division drops the fraction of a second, which the date object has no member
        // for.
        const std::time_t seconds = static_cast<std::time_t>(ticks / utils::kTicksPerSecond);
        // Breaks the time down in UTC and writes into the local variable; gmtime would use a
        // buffer shared by the whole process.
        gmtime_r(&seconds, &broken);
    }
    return Members()
        .number("year", broken.tm_year + 1900)
        .number("month", broken.tm_mon + 1)
        .number("day", broken.tm_mday)
        .number("hour", broken.tm_hour)
        .number("minute", broken.tm_min)
        .number("second", broken.tm_sec)
        .text();
}

// The entries of one console log message, each a symbol type with one typed value.
class Symbols
{
public:
    // The value is an object here, so an entry looks like {"val_uuid": [{"uuid": "..."}]}, whereas
    // the scalar kinds put the bare value in the array.
    Symbols& uuid(std::uint32_t type, const boost::uuids::uuid& value)
    {
        return add(type, "val_uuid", uuidObject(value));
    }
    Symbols& boolean(std::uint32_t type, bool value) { return add(type, "val_bool", value ? "true" : "false"); }
    Symbols& time(std::uint32_t type, utils::TimePoint value) { return add(type, "val_time_date", dateObject(value)); }
    Symbols& resourceId(std::uint32_t type, std::uint64_t value)
    {
        return add(type, "val_res_id", std::to_string(value));
    }
    Symbols& string(std::uint32_t type, const std::string& value)
    {
        return add(type, "val_string", "\"" + utils::jsonEscaped(value) + "\"");
    }
    Symbols& integer(std::uint32_t type, std::int64_t value) { return add(type, "val_int", std::to_string(value)); }
    // Gives the complete JSON array that publishLogMessage inserts as "symbols". An object without
    // entries gives "[]".
    std::string text() const { return "[" + m_text + "]"; }

private:
    // The member name tells the console which kind of value follows, and the value sits in an
    // array of one. For type 2212 with the integer 4 the entry is {"symbol_type": 2212,
    // "symbol_data": {"val_int": [4]}}. The value must already be JSON, so strings arrive here
    // escaped and quoted.
    Symbols& add(std::uint32_t type, const char* member, const std::string& value)
    {
        if (!m_text.empty())
            m_text += ',';
        m_text += Members()
                      .number("symbol_type", type)
                      .raw("symbol_data", Members().raw(member, "[" + value + "]").text())
                      .text();
        return *this;
    }

    // The finished entries joined by commas, in the order of the calls and without brackets.
    std::string m_text;
};

// Writes two digits per byte, keeping leading zeros: the bytes 0x0A and 0xFF give "0AFF", and a
// 20-byte hash gives 40 digits.
template <std::size_t N>
std::string upperHex(const std::array<std::uint8_t, N>& bytes)
{
    std::string text;
    for (const std::uint8_t byte : bytes)
        text += fmt::format("{:02X}", byte);
    return text;
}

// The debug line never shows credentials or tokens.
std::string masked(std::string text)
{
    // Group 1 keeps the member name, the colon and the spacing, and the rest matches the quoted
    // value. The \\. alternative steps over escaped characters, so a password written as "a\"b" is
    // replaced up to its real closing quote and not only up to the inner one. The names are listed
    // one by one: a new secret member has to be added here to be masked. The expression is static
    // because building a regex is costly and the same one serves every call.
    static const std::regex secrets(
        R"re(("(?:password|otp|loginOneTimeToken|sessionToken|deviceToken)"\s*:\s*)"(?:[^"\\]|\\.)*")re");
    return std::regex_replace(text, secrets, "$1\"*****\"");
}

// Gives an array of UUID objects, [{"uuid": "..."}, ...], and "[]" for an empty list. For an array
// of plain UUID texts use stringArray, as publishIncidents does.
std::string uuidArray(const std::vector<boost::uuids::uuid>& uuids)
{
    std::string text;
    for (const boost::uuids::uuid& uuid : uuids)
        text += (text.empty() ? "" : ",") + Members().string("uuid", boost::uuids::to_string(uuid)).text();
    return "[" + text + "]";
}

std::string stringArray(const std::vector<std::string>& texts)
{
    std::string text;
    // The separator also carries the opening quote: the first item starts with a quote alone,
    // later ones with a comma and a quote. The items a and b give ["a","b"].
    for (const std::string& item : texts)
        text += (text.empty() ? "\"" : ",\"") + utils::jsonEscaped(item) + "\"";
    return "[" + text + "]";
}

// Common prefix of the task and trigger message names. It is a std::string so that + can join it
// with a suffix; the c_str() of such a temporary stays valid until the call it is passed to has
// returned.
const std::string kTasks = "Taliso.Common.NetworkMessage.ConsoleApi.TasksTriggers.";

// One column of a report reply; a cell list is absent when its member is missing or does not read.
struct ReportColumn
{
    std::uint64_t columnId = 0;
    std::uint64_t symbolId = 0;
    std::uint64_t type = 0;
    // The outer optional is empty when the whole list is missing or unreadable; an inner one is
    // empty when that single cell has no value. ReportRow relies on telling the two apart.
    std::optional<std::vector<std::optional<bool>>> bools;
    std::optional<std::vector<std::optional<std::int64_t>>> integers;
    // No inner optional here: a cell that cannot be read makes the whole list absent.
    std::optional<std::vector<std::uint64_t>> resourceIds;
    std::optional<std::vector<std::string>> strings;
    std::optional<std::vector<std::optional<utils::TimePoint>>> times;
    std::optional<std::vector<boost::uuids::uuid>> uuids;

    // The column's type decides which list is counted, because a column may lack all the others. A
    // type 3 column with 12 strings has 12 rows. When the list that belongs to the type is absent,
    // the column has 0 rows even if another list was read.
    std::size_t rowCount() const
    {
        switch (type)
        {
        case 1:
        case 15:
            return integers ? integers->size() : 0;
        case 3:
            return strings ? strings->size() : 0;
        case 4:
            return resourceIds ? resourceIds->size() : 0;
        case 7:
            return times ? times->size() : 0;
        case 8:
            return uuids ? uuids->size() : 0;
        // Types not listed above are counted by their boolean cells.
        default:
            return bools ? bools->size() : 0;
        }
    }
};

// Reads one value list of a column by applying readCell to each cell. A cell that throws discards
// the whole list: if the third of five cells is bad, the result is absent and not a list of two.
// Skipping bad cells would shift the later ones to the wrong rows, since a cell's position is its
// row number.
template <typename Cell, typename ReadCell>
std::optional<std::vector<Cell>> readCells(const utils::JsonObject& column, const char* member, ReadCell readCell)
{
    try
    {
        const utils::JsonValuePtr cells = column.find(member);
        // A column normally carries only the list that fits its type, so a missing list is no
        // error.
        if (!cells)
            return std::nullopt;
        std::vector<Cell> read;
        for (const utils::JsonValuePtr& cell : cells->asArray().elements())
            read.push_back(readCell(cell));
        return read;
    }
    catch (const std::exception&)
    {
        return std::nullopt;
    }
}

// The column-oriented table of a report reply, indexed by symbol (the first column of a symbol wins).
class ReportTable
{
public:
    // Walks from the reply body through "report" and "data" to "columns", copies the cells into
    // m_columns and then builds the symbol index. An exception from a header or an outer level
    // leaves the constructor and makes the report fail, while trouble inside a cell list only
    // makes that list absent.
    explicit ReportTable(const char* text)
    {
        const utils::JsonValuePtr body =
            replyBody(text, "Taliso.Common.NetworkMessage.ConsoleApi.Reports.RpcGenerateReportResponse");
        const utils::JsonValuePtr data = utils::JsonObject::get(utils::JsonObject::get(body, "report"), "data");
        for (const utils::JsonValuePtr& element : utils::JsonObject::get(data, "columns")->asArray().elements())
        {
            const utils::JsonObject& column = element->asObject();
            const utils::JsonValuePtr header = utils::JsonObject::get(element, "header");
            ReportColumn read;
            read.columnId = utils::JsonObject::get(header, "column_id")->asUInt64();
            read.symbolId = utils::JsonObject::get(header, "symbol_id")->asUInt64();
            read.type = utils::JsonObject::get(header, "type")->asUInt64();
            // Each list kind is tried for every column whatever its type; the ones it lacks simply
            // stay absent. Boolean and integer cells are objects whose "value" may be missing,
            // which gives an empty cell.
            read.bools = readCells<std::optional<bool>>(column, "val_bool", [](const utils::JsonValuePtr& cell) {
                const utils::JsonValuePtr value = cell->asObject().find("value");
                return value ? std::optional<bool>(value->asBool()) : std::nullopt;
            });
            read.integers =
                readCells<std::optional<std::int64_t>>(column, "val_int", [](const utils::JsonValuePtr& cell) {
                    const utils::JsonValuePtr value = cell->asObject().find("value");
                    return value ? std::optional<std::int64_t>(value->asInt()) : std::nullopt;
                });
            // Resource ids and strings are bare values in their arrays, without the "value" object
            // that booleans and integers have.
            read.resourceIds = readCells<std::uint64_t>(
                column, "val_res_id", [](const utils::JsonValuePtr& cell) { return cell->asUInt64(); });
            read.strings = readCells<std::string>(column, "val_string",
                                                  [](const utils::JsonValuePtr& cell) { return cell->asString(); });
            read.times = readCells<std::optional<utils::TimePoint>>(
                column, "val_time_date", [](const utils::JsonValuePtr& cell) {
                    // The inner try keeps a damaged or incomplete date local to its cell. Without
                    // it the exception would reach readCells and cost the column all its times.
                    try
                    {
                        return std::optional<utils::TimePoint>(readDateObject(cell));
                    }
                    catch (const std::exception&)
                    {
                        return std::optional<utils::TimePoint>();
                    }
                });
            // An empty text reads as the nil UUID and keeps its row; a malformed one makes the
            // whole list absent.
            read.uuids = readCells<boost::uuids::uuid>(
                column, "val_uuid", [](const utils::JsonValuePtr& cell) { return readUuidObject(cell); });
            m_columns.push_back(std::move(read));
        }
        // Adds a column only if its symbol is not indexed yet, so the first one wins. Columns with
        // the symbols 816, 814, 816 give the entries (816, 0) and (814, 1), and the third column
        // cannot be reached by symbol.
        for (std::size_t index = 0; index < m_columns.size(); ++index)
            if (std::none_of(m_index.begin(), m_index.end(),
                             [&](const auto& entry) { return entry.first == m_columns[index].symbolId; }))
                m_index.emplace_back(m_columns[index].symbolId, index);
        // column() searches by bisection and needs the entries in ascending symbol order. Sorting
        // must wait until m_columns is complete, because the entries store positions in it.
        std::sort(m_index.begin(), m_index.end());
        // The first column alone sets the number of rows. Where another column is shorter,
        // ReportRow finds no cell: a required value throws and an optional one is empty.
        m_rows = m_columns.empty() ? 0 : m_columns.front().rowCount();
        // True only when there are no columns at all. A table with columns but no rows is not
        // empty in this sense, and report accepts it as a successful, blank result.
        m_empty = m_columns.empty();
    }

    std::size_t rows() const noexcept { return m_rows; }
    bool empty() const noexcept { return m_empty; }

    // Returns a reference into the table, valid as long as the table lives. A symbol without a
    // column throws, even when the caller is one of ReportRow's optional readers.
    const ReportColumn& column(std::uint64_t symbol) const
    {
        // The entries are ordered as pairs, so searching for (symbol, 0) finds the symbol's entry
        // whatever position it holds: no position is below 0.
        const auto found = std::lower_bound(m_index.begin(), m_index.end(), std::make_pair(symbol, std::size_t{0}));
        if (found == m_index.end() || found->first != symbol)
            throw std::runtime_error("Report symbol lookup failed");
        return m_columns[found->second];
    }

private:
    std::vector<ReportColumn> m_columns;
    // Pairs of symbol and position in m_columns, sorted by symbol with one entry per symbol.
    std::vector<std::pair<std::uint64_t, std::size_t>> m_index;
    std::size_t m_rows = 0;
    bool m_empty = true;
};

// One row of a report table; a required value that is missing throws.
class ReportRow
{
public:
    // Keeps only a reference and a row number, so a row must not outlive its table. report builds
    // both and uses the row only during the callback.
    ReportRow(const ReportTable& table, std::size_t row) : m_table(table), m_row(row) {}

    std::string string(std::uint64_t symbol) const { return cell(m_table.column(symbol).strings); }
    boost::uuids::uuid uuid(std::uint64_t symbol) const { return cell(m_table.column(symbol).uuids); }
    std::uint64_t resourceId(std::uint64_t symbol) const { return cell(m_table.column(symbol).resourceIds); }
    // Has two ways to fail: cell throws when the list or the row is missing, and value() throws
    // when the cell is there but empty. Both are std::bad_optional_access. Booleans and times work
    // the same way.
    std::int64_t integer(std::uint64_t symbol) const { return cell(m_table.column(symbol).integers).value(); }
    bool boolean(std::uint64_t symbol) const { return cell(m_table.column(symbol).bools).value(); }
    utils::TimePoint time(std::uint64_t symbol) const { return cell(m_table.column(symbol).times).value(); }

    // The optional readers forgive an absent list, a short one or an empty cell. They do not
    // forgive a column that is missing from the reply, because column() still throws.
    std::optional<std::string> optionalString(std::uint64_t symbol) const
    {
        return optionalCell(m_table.column(symbol).strings);
    }
    std::optional<boost::uuids::uuid> optionalUuid(std::uint64_t symbol) const
    {
        return optionalCell(m_table.column(symbol).uuids);
    }
    std::optional<std::int64_t> optionalInteger(std::uint64_t symbol) const
    {
        // optionalCell returns an optional of an optional here. value_or folds the two levels into
        // one, so a missing cell and an empty cell look alike to the caller.
        return optionalCell(m_table.column(symbol).integers).value_or(std::nullopt);
    }
    std::optional<utils::TimePoint> optionalTime(std::uint64_t symbol) const
    {
        return optionalCell(m_table.column(symbol).times).value_or(std::nullopt);
    }

private:
    template <typename Cell>
    const Cell& cell(const std::optional<std::vector<Cell>>& cells) const
    {
        // Checks the row against this column's own length, because the row count comes from the
        // first column and need not match.
        if (!cells || m_row >= cells->size())
            throw std::bad_optional_access();
        return (*cells)[m_row];
    }
    // Same bounds check as cell, but it returns a copy and reports a missing cell as nullopt.
    template <typename Cell>
    std::optional<Cell> optionalCell(const std::optional<std::vector<Cell>>& cells) const
    {
        if (!cells || m_row >= cells->size())
            return std::nullopt;
        return (*cells)[m_row];
    }

    const ReportTable& m_table;
    std::size_t m_row;
};

// Builds one condition on a symbol. The values come as comma-separated JSON without brackets,
// which are added here: (819, 11, "val_int", "1") gives {"operand": {"val_int": [1]}, "symbol_id":
// 819, "used_operator": 11}. Several conditions are joined with commas by the caller, since report
// puts the brackets around the filter list.
std::string reportFilter(std::uint32_t symbol, std::uint32_t op, const char* member, const std::string& values)
{
    return Members()
        .raw("operand", Members().raw(member, "[" + values + "]").text())
        .number("symbol_id", symbol)
        .number("used_operator", op)
        .text();
}

std::string uuidList(const std::vector<boost::uuids::uuid>& uuids)
{
    const std::string array = uuidArray(uuids);
    // Strips the brackets of the array because reportFilter adds its own. uuidArray returns at
    // least "[]", so the length never underflows, and an empty list gives an empty text.
    return array.substr(1, array.size() - 2);
}

// The position in the table is the numeric GroupLocationType, so the order must not change:
// 0x0710000000000820 is at position 2 and gives type 2. Position 0 is a placeholder that the
// search in getGroups skips.
const std::uint64_t kLocationIds4555[8] = {0,
                                           0x071000000000082Eull,
                                           0x0710000000000820ull,
                                           0x0710000000000883ull,
                                           0x0710000000000884ull,
                                           0x0710000000000823ull,
                                           0x0710000000000882ull,
                                           0x0710000000000821ull};
// Ids for the same positions when the location comes from symbol 5682. An entry must mean the same
// location type as its counterpart in the table above.
const std::uint64_t kLocationIds5682[8] = {0,
                                           0x0710000000000A51ull,
                                           0x0710000000000A4Bull,
                                           0x0710000000000A4Eull,
                                           0x0710000000000A4Full,
                                           0x0710000000000A50ull,
                                           0x0710000000000A4Dull,
                                           0x0710000000000A4Cull};
// The position, counted from 0, is the numeric DyvaultAnalysisState that getDyvaultReport stores,
// so entries must stay in the order of that enumeration.
const std::uint64_t kDyvaultStates[5] = {0x0710000000000765ull, 0x0710000000000766ull, 0x0710000000000767ull,
                                         0x0710000000000768ull, 0x071000000000077Cull};

// Maps a value outside 1 to 5 to the lowest type: 0 and 7 both give 1, while 4 stays 4. The range
// check also ensures that the narrowing to int loses nothing.
int accessTypeOf(std::int64_t value)
{
    return value >= 1 && value <= 5 ? static_cast<int>(value) : 1;
}

}  // namespace

// Takes ownership of the plugin, which must not be null because sendRequest uses it without a
// test. The reporting object is kept by reference and has to outlive this one.
TALISOBrokwire::TALISOBrokwire(IReporting& reporting, bool libraryLogging, std::optional<std::string> libraryLogPath,
                               std::string detectionLinkBase, std::string incidentLinkBase, std::string serverIdentity,
                               std::unique_ptr<platform::ITalisoPlugin> plugin)
    : m_reporting(reporting),
      m_libraryLogging(libraryLogging),
      m_libraryLogPath(std::move(libraryLogPath)),
      m_detectionLinkBase(std::move(detectionLinkBase)),
      m_incidentLinkBase(std::move(incidentLinkBase)),
      m_serverIdentity(std::move(serverIdentity)),
      m_plugin(std::move(plugin))
{
}

// Joins the constructor with the loader that finds the plugin library. The constructor itself
// accepts any ITalisoPlugin, so another implementation can be supplied directly.
std::unique_ptr<TALISOBrokwire> TALISOBrokwire::load(IReporting& reporting, bool libraryLogging,
                                                     std::optional<std::string> libraryLogPath,
                                                     std::string detectionLinkBase, std::string incidentLinkBase,
                                                     std::string serverIdentity,
                                                     const std::optional<std::string>& directory)
{
    return std::make_unique<TALISOBrokwire>(reporting, libraryLogging, std::move(libraryLogPath),
                                            std::move(detectionLinkBase), std::move(incidentLinkBase),
                                            std::move(serverIdentity), platform::loadTalisoPlugin(directory));
}

// Asks the plugin directly and not with a JSON request, so the last error stays as it was.
ConsoleVersion TALISOBrokwire::libraryVersion() const
{
    return ConsoleVersion::fromPacked(m_plugin->libraryVersion());
}

// Puts the fields under a single member named after the message type. Replies have the same shape,
// which is why replyBody looks up its body by type name. The fields must already be the text of a
// JSON object.
std::string TALISOBrokwire::envelope(const std::string& type, const std::string& fields)
{
    return "{\"" + utils::jsonEscaped(type) + "\": " + fields + "}";
}

// The one place where a request reaches the plugin, so logging and masking cover all of them. It
// does not judge the reply: the caller has to parse it and finish with checkReply.
TALISOBrokwire::Reply TALISOBrokwire::sendRequest(const std::string& request)
{
    Reply reply;
    reply.status = m_plugin->processRequest(request, &reply.text);
    // Logs only when library logging is on and the level is exactly Debug. The condition also
    // spares the regex work of masked when nothing would be written.
    if (m_libraryLogging && m_reporting.level() == Debug)
        m_reporting.debug("request : {{ {} }}\nresponse : {{ {} }}", masked(request),
                          reply.text.empty() ? std::string("empty") : masked(reply.text.text()));
    return reply;
}

// Records the outcome of a request. The caller decides whether the reply was what it expected;
// this method only works out why it was not. Success clears the previous error, so the text and
// code belong to the latest checked request. Code 1 is the general failure, codes 2 to 4 concern
// two-factor authentication, and 5 is a refused or expired password.
bool TALISOBrokwire::checkReply(bool accepted, const Reply& reply)
{
    if (accepted)
    {
        m_lastErrorText.clear();
        m_lastErrorCode = 0;
        return true;
    }
    // Without a usable reply there is nothing to classify, so the plugin's status is all that can
    // be reported. An empty reply with status 0 gives "Error code(0)".
    if (reply.status != 0 || reply.text.empty())
    {
        m_lastErrorText = fmt::format("Error code({})", reply.status);
        m_lastErrorCode = 1;
        return false;
    }

    // Points into the reply, which the caller keeps alive until this method returns.
    const char* text = reply.text.text();
    // Tries the known failure types in turn and returns the code with an optional text. An empty
    // result means that no type matched; an empty text means that the type matched but carried no
    // message.
    auto classify = [&]() -> std::optional<std::pair<int, std::optional<std::string>>> {
        // Turns the exception of replyBody into a null pointer so the types can be tested one
        // after another. Without it the first type that does not match would end the whole
        // classification.
        auto tryType = [&](const char* type) -> utils::JsonValuePtr {
            try
            {
                return replyBody(text, type);
            }
            catch (const std::exception&)
            {
                return nullptr;
            }
        };
        try
        {
            // Reached, for example, when simpleRequest got "result": false. If the "error" member
            // is missing, code 1 is kept and the raw reply becomes the message.
            if (utils::JsonValuePtr body = tryType(kSimpleResponse))
                return std::make_pair(1, optionalString(body, "error"));
            if (tryType("Taliso.Common.NetworkMessage.ConsoleApi.SessionManagement.RpcAuthLoginException"))
                return std::make_pair(5, std::optional<std::string>("Invalid username or password."));
            if (tryType("Taliso.Common.NetworkMessage.ConsoleApi.SessionManagement.RpcAuthLoginExpiredException"))
                return std::make_pair(
                    5, std::optional<std::string>("This password has expired and has to be changed in Korvan Orvel."));
            if (utils::JsonValuePtr body = tryType(
                    "Taliso.Common.NetworkMessage.ConsoleApi.SessionManagement.RpcAuthLoginRequired2FAException"))
            {
                // The URL selects one of three states. Absent or "provisioning-needed" means the
                // second factor is not set up (code 2), a real URL means the application must
                // still be installed (code 3), and an empty text means that a code is expected now
                // (code 4).
                const std::optional<std::string> url = optionalString(body, "provisionedMobileAppUrl");
                if (!url || *url == "provisioning-needed")
                    return std::make_pair(
                        2, std::optional<std::string>("Two-factor authentication is enabled but not configured, please "
                                                      "login to Korvan Orvel and follow the instructions."));
                if (!url->empty())
                    return std::make_pair(
                        3, std::optional<std::string>(fmt::format(
                               "Two-factor authentication is enabled and configured. To use it please download the "
                               "application at {}. Otherwise please disable it in Korvan Orvel.",
                               *url)));
                // For code 4 the error text is not a message but the phone number from the reply,
                // so a caller that gets this code must treat the text accordingly.
                return std::make_pair(4, optionalString(body, "mobilePhoneNumber"));
            }
            if (utils::JsonValuePtr body = tryType("Taliso.Common.NetworkMessage.ConsoleApi.RpcExceptionData"))
                return std::make_pair(1,
                                      std::optional<std::string>(
                                          optionalString(body, "cause")
                                              .value_or("Please contact technical support for further assistance.")));
        }
        catch (const std::exception&)
        {
            // A member of the wrong kind: nothing matched.
        }
        return std::nullopt;
    };

    const auto classified = classify();
    // An unknown reply counts as a general failure, with the complete reply as its text. A report
    // reply that cannot be read ends here, for instance, because its type is not among those tried
    // above.
    m_lastErrorCode = classified ? classified->first : 1;
    m_lastErrorText = classified && classified->second ? *classified->second : std::string(text);
    return false;
}

// For requests answered by the simple response. It succeeds only if the status is 0 and "result"
// is true; a false result, a missing member and a reply of another type all become a refusal.
bool TALISOBrokwire::simpleRequest(const std::string& type, const std::string& fields)
{
    const Reply reply = sendRequest(envelope(type, fields));
    bool accepted = false;
    try
    {
        // The status is tested first, so a failed call never gets as far as parsing its text.
        accepted = reply.status == 0 && requiredBool(replyBody(reply.text.text(), kSimpleResponse), "result");
    }
    catch (const std::exception&)
    {
        accepted = false;
    }
    return checkReply(accepted, reply);
}

// Sets the plugin's own logging: to a file at Trace level when a path was given, otherwise none.
// This is separate from m_libraryLogging, which controls the debug lines that sendRequest writes.
bool TALISOBrokwire::configure()
{
    Members logging;
    if (m_libraryLogPath)
        logging.string("logType", "file").string("logLevel", "Trace").string("filepath", *m_libraryLogPath);
    else
        logging.string("logType", "none");
    return simpleRequest("Taliso.Brokwire.BrokwireConfigurationRequest",
                         Members().boolean("enableReportConversionToCSV", false).raw("logging", logging.text()).text());
}

bool TALISOBrokwire::start()
{
    return simpleRequest("Taliso.Brokwire.StartRequest");
}
bool TALISOBrokwire::stop()
{
    return simpleRequest("Taliso.Brokwire.StopRequest");
}
bool TALISOBrokwire::closeConnection()
{
    return simpleRequest("Taliso.Brokwire.CloseConnectionRequest");
}

// Has a reply type of its own, so simpleRequest cannot be used. A reply that says false also goes
// through checkReply as a refusal and replaces the last error, so read an earlier error before
// calling this.
bool TALISOBrokwire::isConnectionAlive()
{
    const Reply reply = sendRequest(envelope("Taliso.Brokwire.IsConnectionAliveRequest"));
    bool accepted = false;
    try
    {
        accepted = reply.status == 0 &&
                   requiredBool(replyBody(reply.text.text(), "Taliso.Brokwire.IsConnectionAliveResponse"), "result");
    }
    catch (const std::exception&)
    {
    }
    return checkReply(accepted, reply);
}

// The expected answer is not a confirmation but a question: the console side asks for the server
// certificate to be verified and sends its data. The caller judges certificateData and then calls
// acceptServerCertificate.
bool TALISOBrokwire::createConnection(const std::string& host, std::uint16_t port, std::string& certificateData)
{
    const Reply reply = sendRequest(envelope("Taliso.Brokwire.CreateConnectionRequest",
                                             Members().string("host", host).number("port", port).text()));
    bool accepted = false;
    try
    {
        if (reply.status == 0)
        {
            // Assigned before the test for content, so an empty "result" leaves the caller's text
            // empty as well as failing the call.
            certificateData =
                requiredString(replyBody(reply.text.text(), "Taliso.Brokwire.VerifyUserRequest"), "result");
            accepted = !certificateData.empty();
        }
    }
    catch (const std::exception&)
    {
    }
    return checkReply(accepted, reply);
}

// Answers the question that createConnection brought back. It does no checking itself and always
// sends a positive result, so the certificate must be judged before this is called.
bool TALISOBrokwire::acceptServerCertificate()
{
    return simpleRequest("Taliso.Brokwire.VerifyUserResponse", Members().boolean("VerifyResult", true).text());
}

// Sends a prepared login request and reads the reply for both kinds of login. The result is
// written only on acceptance; after a refusal the caller still has its old one, and the reason is
// in the last error, such as code 4 when a second factor is expected.
bool TALISOBrokwire::login(const std::string& request, bool keepDeviceToken, taliso::LoginResult& result)
{
    const Reply reply = sendRequest(request);
    bool accepted = false;
    try
    {
        if (reply.status == 0)
        {
            const utils::JsonValuePtr body = replyBody(reply.text.text(), kLoginResponse);
            const utils::JsonValuePtr user = body->asObject().find("userUuid");
            if (!user)
                throw std::runtime_error("missing member");
            // Filled step by step and moved to the caller at the end, so an exception halfway
            // leaves no mixed result.
            taliso::LoginResult read;
            read.userUuid = taliso::UserUuid(readUuidObject(user));
            if (keepDeviceToken)
                read.deviceToken = optionalString(body, "deviceToken");
            // The session token is optional, and its own try keeps a bad one from undoing a login
            // whose user is known. The outer catch would refuse the login altogether.
            if (const utils::JsonValuePtr session = body->asObject().find("sessionToken"))
            {
                try
                {
                    read.session = readSessionToken(session);
                }
                catch (const std::exception&)
                {
                    // A malformed session token leaves the login without one.
                }
            }
            // A well-formed reply with a nil user still counts as a refusal.
            accepted = !read.userUuid.is_nil();
            if (accepted)
                result = std::move(read);
        }
    }
    catch (const std::exception&)
    {
        accepted = false;
    }
    return checkReply(accepted, reply);
}

// Logs in with a name and password. The second factor is a variant, so at most one of a one-time
// code and an SMS request is sent; for any other alternative neither member is written.
bool TALISOBrokwire::authLogin(const std::string& userName, const std::string& password, bool domainUser,
                               const taliso::SecondFactor& secondFactor, const std::string& locale,
                               taliso::LoginResult& result)
{
    Members fields;
    fields.string("username", userName).string("password", password).boolean("isDomainUser", domainUser);
    // get_if returns null when the variant holds something else, and the pointer is tested again
    // below for "rememberDevice".
    const auto* code = std::get_if<taliso::OneTimePassword>(&secondFactor);
    if (code)
        fields.string("otp", code->code);
    if (const auto* sms = std::get_if<taliso::ProvisionBySms>(&secondFactor))
        fields.boolean("requestProvisionSms", sms->request);
    fields.string("locale", locale);
    // Sent only with a one-time code and only if the caller made a choice; an unset value leaves
    // the member out, which differs from sending false.
    if (code && code->rememberDevice)
        fields.boolean("rememberDevice", *code->rememberDevice);
    return login(envelope(kLoginRequest, fields.text()), true, result);
}

// Uses the same message as authLogin, with the name and password members still present and the
// token added at the end. Passing false to login drops any device token in the reply, so only
// authLogin can return one.
bool TALISOBrokwire::authLoginWithOneTimeToken(const std::string& token, const std::string& locale,
                                               taliso::LoginResult& result)
{
    Members fields;
    fields.string("username", "").string("password", "").boolean("isDomainUser", false).string("locale", locale);
    fields.string("loginOneTimeToken", token);
    return login(envelope(kLoginRequest, fields.text()), false, result);
}

// The session is both input and output: its token is sent, then token and expiry are replaced
// together.
bool TALISOBrokwire::renewSessionToken(taliso::SessionToken& session)
{
    const Reply reply = sendRequest(envelope(kRenewRequest, Members().string("sessionToken", session.token).text()));
    bool accepted = false;
    try
    {
        if (reply.status == 0)
        {
            // The new value is read completely before it is assigned, so a malformed reply leaves
            // the old session in place.
            session = readSessionToken(replyBody(reply.text.text(), kRenewResponse));
            accepted = true;
        }
    }
    catch (const std::exception&)
    {
    }
    return checkReply(accepted, reply);
}

// Reduces a score from 1 to 100 to the classes 1, 3 and 5. Scores of 1 to 39 give 1, 40 to 69 give
// 3, and 70 to 100 give 5; thus 69 is still 3 and 70 is 5. Anything outside the range, such as 0
// or 101, gives 0.
int TALISOBrokwire::severityClass(std::int32_t score) noexcept
{
    if (score <= 0 || score > 100)
        return 0;
    if (score < 40)
        return 1;
    if (score < 70)
        return 3;
    return 5;
}

// For requests where the type of the reply is the whole answer: nothing inside the body is read.
bool TALISOBrokwire::acknowledgedRequest(const std::string& request, const char* replyType)
{
    const Reply reply = sendRequest(request);
    bool accepted = false;
    try
    {
        // replyBody throws on another type and does not return null, so the comparison serves to
        // turn its result into a bool.
        accepted = reply.status == 0 && replyBody(reply.text.text(), replyType) != nullptr;
    }
    catch (const std::exception&)
    {
    }
    return checkReply(accepted, reply);
}

// Sends one console log message. The symbols must be the array from Symbols::text(). The log type
// is written twice, once for the message and once in its metadata, and both must agree; the key
// frame and sequence numbers are always -1.
bool TALISOBrokwire::publishLogMessage(std::uint32_t logType, const std::string& symbols)
{
    const std::string fields =
        Members()
            .number("log_type", logType)
            .raw("log_metadata",
                 Members().number("keyframeno", -1).number("logtype", logType).number("sequenceno", -1).text())
            .raw("log_data", Members().raw("symbols", symbols).text())
            .text();
    return acknowledgedRequest(
        envelope("Taliso.Common.NetworkMessage.ConsoleApi.Logs.RpcPublishLogMessageRequest", fields),
        "Taliso.Common.NetworkMessage.ConsoleApi.Logs.RpcPublishLogMessageResponse");
}

// A reply without a version or with an empty one is refused, and productVersion then keeps its
// previous value.
bool TALISOBrokwire::getServerInfo(std::string& productVersion)
{
    const Reply reply = sendRequest(envelope("Taliso.Common.NetworkMessage.ConsoleApi.Common.RpcGetServerInfoRequest"));
    bool accepted = false;
    try
    {
        if (reply.status == 0)
        {
            std::string text = requiredString(
                replyBody(reply.text.text(), "Taliso.Common.NetworkMessage.ConsoleApi.Common.RpcGetServerInfoResponse"),
                "productVersion");
            accepted = !text.empty();
            if (accepted)
                productVersion = std::move(text);
        }
    }
    catch (const std::exception&)
    {
    }
    return checkReply(accepted, reply);
}

// Success means that the console acknowledged the request. The reply is not read for how the task
// itself went.
bool TALISOBrokwire::runServerTaskNow(const boost::uuids::uuid& task)
{
    return acknowledgedRequest(
        envelope("Taliso.Common.NetworkMessage.ConsoleApi.TasksTriggers.RpcRunServerTaskNowRequest",
                 Members().raw("taskUuid", uuidObject(task)).text()),
        "Taliso.Common.NetworkMessage.ConsoleApi.TasksTriggers.RpcRunServerTaskNowResponse");
}

// Like runServerTaskNow, success confirms only the console's reply and not that the computer
// reacted.
bool TALISOBrokwire::sendWakeUpCall(const taliso::NodeUuid& computer)
{
    return acknowledgedRequest(envelope("Taliso.Common.NetworkMessage.ConsoleApi.Network.RpcSendWakeUpCallRequest",
                                        Members().raw("destinationUuid", uuidObject(computer.uuid())).text()),
                               "Taliso.Common.NetworkMessage.ConsoleApi.Network.RpcSendWakeUpCallResponse");
}

// Publishes one alarm as log type 162. The severity goes out as a class, while the extended form
// adds the two unreduced scores: an alarm with score 75 sends 5 under 3316 and, if extended, 75
// under 4855.
bool TALISOBrokwire::publishAlarmLog(const da::AlarmReportingInfo& alarm, bool extended)
{
    // Only the last component of the image path is sent as the process name.
    const std::string processName = std::filesystem::path(alarm.imagePath).filename().string();
    Symbols symbols;
    symbols.integer(3316, severityClass(alarm.severityScore))
        .time(3317, utils::TimePoint(utils::Ticks(alarm.time)))
        .uuid(3314, alarm.computerUuid)
        .integer(3326, 1)
        .string(3325, alarm.ruleName)
        .string(3327, fmt::format("{}/{}", m_detectionLinkBase, alarm.alarmId))
        .string(3322, alarm.userName)
        .string(3321, processName)
        .uuid(4135, alarm.alarmUuid);
    // Both hashes share symbol 4448, so at most one is sent and SHA-1 takes precedence. The symbol
    // is left out when neither is known.
    if (alarm.moduleIdentifier.sha1)
        symbols.string(4448, upperHex(*alarm.moduleIdentifier.sha1));
    else if (alarm.moduleIdentifier.sha256)
        symbols.string(4448, upperHex(*alarm.moduleIdentifier.sha256));
    if (extended)
        symbols.integer(4855, alarm.severityScore).integer(4856, alarm.computerSeverityScore);
    return publishLogMessage(162, symbols.text());
}

// Publishes one audit record as log type 122. The serverIdentity parameter is the UUID written
// into this message; m_serverIdentity is a text used only for the caller line of reports.
bool TALISOBrokwire::publishAudit(const audit_log::AuditInfo& audit, const boost::uuids::uuid& serverIdentity)
{
    // Returns success without contacting the console and leaves the last error untouched.
    if (audit.action == 0 || audit.userUuid.is_nil())
        return true;  // nothing the console would show
    const auto [action, detail] = audit_log::AuditMessageBuilder::build(audit);
    if (action == audit_log::AuditMessageBuilder::kNoMessage)
    {
        m_lastErrorText = "error during audit generation";
        return false;
    }
    // Works on a copy because mktime normalises the structure it is given. The audit time is local
    // time, and -1 lets the C library decide whether daylight saving applies; a fixed value could
    // shift the time by an hour.
    std::tm local = audit.time;
    local.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&local);
    // mktime returns -1 for a time it cannot represent, and such a record is not sent.
    if (seconds == static_cast<std::time_t>(-1))
    {
        m_lastErrorText = "error during audit generation";
        return false;
    }
    // These are the values for a result that is neither 0 nor 1, and severity 4 also stays for
    // result 1. Result 0 is tested first, so action 1 with result 0 gets id 0x071000000000045F and
    // severity 1, while action 1 with any other result gets 0x0710000000000461 and severity 4.
    std::uint64_t result = 0x0710000000000460ull;
    int severity = 4;
    if (audit.result == 0)
    {
        result = 0x071000000000045Full;
        severity = 1;
    }
    else if (audit.result == 1 || audit.action == 1)
        result = 0x0710000000000461ull;

    Symbols symbols;
    symbols.time(2213, utils::TimePoint(std::chrono::seconds(seconds)))
        .resourceId(2460, 0x26110000u)
        .resourceId(2461, action)
        .string(2462, detail)
        .resourceId(2463, result)
        .uuid(2459, audit.userUuid)
        .integer(2212, severity)
        .uuid(2464, audit.userUuid)
        .uuid(2210, serverIdentity);
    return publishLogMessage(122, symbols.text());
}

// Publishes the state of one detection as log type 206, with the score reduced to its class.
bool TALISOBrokwire::publishDetectionState(const taliso::VqToMendrixDetectionEventState& state)
{
    Symbols symbols;
    symbols.uuid(4125, state.eventUuid)
        .boolean(4124, state.muted)
        .integer(4118, severityClass(state.score))
        .uuid(4116, state.sourceUuid)
        .uuid(4719, state.userUuid.uuid());
    // A product id of 0 means none is known; the symbol is then left out and not sent as zero.
    if (state.sourceProductId != 0)
        symbols.resourceId(4123, static_cast<std::uint64_t>(state.sourceProductId));
    return publishLogMessage(206, symbols.text());
}

// The row brings its own symbol numbers: columns 0 to 2 are the device, number and time, 3 to 8
// the six counters, 9 a constant 1 and 10 the sum of the counters. Counters of 1, 2, 3, 4, 5 and 6
// therefore put 21 under column 10.
bool TALISOBrokwire::publishStatisticsRow(const taliso::StatisticsRow& row)
{
    // The fixed positions up to 10 are used below without further checks, so another length has to
    // stop here.
    if (row.columns.size() != 11)
    {
        m_lastErrorText = "statistics row needs eleven columns";
        m_lastErrorCode = 1;
        return false;
    }
    boost::uuids::uuid device{};
    // Copies byte by byte between two different types, so the source may hold no more than the 16
    // bytes of a UUID.
    std::copy(row.deviceUuid.begin(), row.deviceUuid.end(), device.begin());
    const taliso::DetectionCounters& counters = row.counters;
    // The order must match columns 3 to 8: resolved before unresolved, for errors, then warnings,
    // then information.
    const std::int64_t values[6] = {counters.errorsResolved,      counters.errorsUnresolved,
                                    counters.warningsResolved,    counters.warningsUnresolved,
                                    counters.informationResolved, counters.informationUnresolved};
    Symbols symbols;
    symbols.uuid(static_cast<std::uint32_t>(row.columns[0]), device)
        .integer(static_cast<std::uint32_t>(row.columns[1]), row.number)
        .time(static_cast<std::uint32_t>(row.columns[2]), row.time);
    std::int64_t sum = 0;
    for (int index = 0; index < 6; ++index)
    {
        symbols.integer(static_cast<std::uint32_t>(row.columns[3 + index]), values[index]);
        sum += values[index];
    }
    symbols.integer(static_cast<std::uint32_t>(row.columns[9]), 1)
        .integer(static_cast<std::uint32_t>(row.columns[10]), sum);
    return publishLogMessage(row.logType, symbols.text());
}

// Exchanges a session token for a one-time token of the kind that authLoginWithOneTimeToken
// accepts, together with its expiry.
bool TALISOBrokwire::generateLoginOneTimeToken(const std::string& sessionToken, std::string& token,
                                               utils::TimePoint& expiry)
{
    const Reply reply = sendRequest(
        envelope("Taliso.Common.NetworkMessage.ConsoleApi.SessionManagement.RpcGenerateLoginOneTimeTokenRequest",
                 Members().string("sessionToken", sessionToken).text()));
    bool accepted = false;
    try
    {
        if (reply.status == 0)
        {
            const utils::JsonValuePtr body = replyBody(
                reply.text.text(),
                "Taliso.Common.NetworkMessage.ConsoleApi.SessionManagement.RpcGenerateLoginOneTimeTokenResponse");
            const utils::JsonValuePtr date = body->asObject().find("expirationDate");
            if (!date)
                throw std::runtime_error("missing member");
            // Everything that can throw is read before the first output changes, so the token and
            // its expiry are replaced together or not at all.
            std::string read = requiredString(body, "loginOneTimeToken");
            expiry = readDateObject(date);
            token = std::move(read);
            accepted = true;
        }
    }
    catch (const std::exception&)
    {
    }
    return checkReply(accepted, reply);
}

// Common part of assignTags and unassignTags, which differ only in their message names. The
// devices go out as UUID objects and the tags as plain strings, and an empty list is sent as "[]".
bool TALISOBrokwire::tagRequest(const char* request, const char* reply, const std::vector<boost::uuids::uuid>& devices,
                                const std::vector<std::string>& tags)
{
    return acknowledgedRequest(
        envelope(request, Members().raw("objects", uuidArray(devices)).raw("tags", stringArray(tags)).text()), reply);
}

bool TALISOBrokwire::assignTags(const std::vector<boost::uuids::uuid>& devices, const std::vector<std::string>& tags)
{
    return tagRequest("Taliso.Common.NetworkMessage.ConsoleApi.Tags.RpcAssignTagsRequest",
                      "Taliso.Common.NetworkMessage.ConsoleApi.Tags.RpcAssignTagsResponse", devices, tags);
}

bool TALISOBrokwire::unassignTags(const std::vector<boost::uuids::uuid>& devices, const std::vector<std::string>& tags)
{
    return tagRequest("Taliso.Common.NetworkMessage.ConsoleApi.Tags.RpcUnassignTagsRequest",
                      "Taliso.Common.NetworkMessage.ConsoleApi.Tags.RpcUnassignTagsResponse", devices, tags);
}

// The log is addressed by its number in "csn", and the symbol is always 856. An empty blob is a
// valid answer: content is then empty and the call succeeds.
bool TALISOBrokwire::getBlobFromLog(std::int64_t logId, std::string& content)
{
    const Reply reply = sendRequest(envelope("Taliso.Common.NetworkMessage.ConsoleApi.Logs.RpcGetBlobFromLogRequest",
                                             Members().number("csn", logId).number("symbolId", 856).text()));
    bool accepted = false;
    try
    {
        if (reply.status == 0)
        {
            content = requiredString(
                replyBody(reply.text.text(), "Taliso.Common.NetworkMessage.ConsoleApi.Logs.RpcGetBlobFromLogResponse"),
                "blobData");
            accepted = true;
        }
    }
    catch (const std::exception&)
    {
    }
    return checkReply(accepted, reply);
}

// The policy travels as an escaped string and not as a nested object, so a policy that is itself
// JSON reaches the console as text.
bool TALISOBrokwire::configureGlobalPolicy(const std::string& policy)
{
    return acknowledgedRequest(
        envelope("Taliso.Common.NetworkMessage.ConsoleApi.Policies.RpcConfigureSentivarGlobalPolicyRequest",
                 Members().string("policyData", policy).text()),
        "Taliso.Common.NetworkMessage.ConsoleApi.Policies.RpcConfigureSentivarGlobalPolicyResponse");
}

// Sends a request whose reply identifies a task or trigger. With array set, the member is a list
// from which the first entry is taken, and the reply must also hold "taskCreated"; otherwise the
// member is the identification itself. The output is assigned only after a complete read.
bool TALISOBrokwire::identificationRequest(const std::string& request, const char* replyType, const char* member,
                                           bool array, taliso::TaskIdentification& identification)
{
    const Reply reply = sendRequest(request);
    bool accepted = false;
    try
    {
        if (reply.status == 0)
        {
            const utils::JsonValuePtr body = replyBody(reply.text.text(), replyType);
            const utils::JsonValuePtr value = body->asObject().find(member);
            if (!value)
                throw std::runtime_error("missing member");
            if (array)
            {
                const utils::JsonValuePtr created = body->asObject().find("taskCreated");
                if (!created)
                    throw std::runtime_error("missing member");
                created->asBool();  // required, but the identifications decide
                const auto& elements = value->asArray().elements();
                // An empty list raises no exception but leaves accepted false, so the request
                // counts as refused.
                if (!elements.empty())
                {
                    identification = readIdentification(elements.front());
                    accepted = true;
                }
            }
            else
            {
                identification = readIdentification(value);
                accepted = true;
            }
        }
    }
    catch (const std::exception&)
    {
        accepted = false;
    }
    return checkReply(accepted, reply);
}

// First of three steps that run a task on a computer: the identification returned here goes to
// createClientTrigger, whose own result goes to setClientTriggerTargets. Task types 35, 2 and 8
// get a settings block of their own; any other type is sent with its number alone.
bool TALISOBrokwire::createClientTask(const taliso::ClientTaskDefinition& definition, taliso::TaskIdentification& task)
{
    Members configuration;
    configuration.number("taskType", definition.taskType);
    if (definition.taskType == 35)
        configuration.raw("taskShutdownComputer", Members().boolean("restart", definition.restart).text());
    else if (definition.taskType == 2)
        configuration.raw("taskOnDemandScan", Members()
                                                  .boolean("cleaningEnabled", definition.scanAllTargetsWithCleaning)
                                                  .number("scanProfile", 0)
                                                  .raw("scanTargets", stringArray({"korvan://alltargets"}))
                                                  .text());
    else if (definition.taskType == 8)
        configuration.raw("taskProbelogLogRequest",
                          Members().boolean("storeLogOnclient", definition.storeLogOnComputer).text());
    const std::string fields =
        Members()
            .raw("clientTaskConfiguration", configuration.text())
            .number("collisionsHandling", 2)
            .raw("staticObjectData",
                 Members().string("description", definition.description).string("name", definition.name).text())
            .text();
    taliso::TaskIdentification created;
    if (!identificationRequest(envelope(kTasks + "RpcCreateClientTaskRequest", fields),
                               (kTasks + "RpcCreateClientTaskResponse").c_str(), "staticObjectIdentification", true,
                               created))
        return false;
    task = created;
    return true;
}

// Ties a trigger to a task. Only the UUID of the task is sent, not its version guard. The trigger
// has no target yet; setClientTriggerTargets adds it.
bool TALISOBrokwire::createClientTrigger(const taliso::TaskIdentification& task, const std::string& description,
                                         utils::TimePoint validUntil, taliso::TaskIdentification& trigger)
{
    const std::string fields =
        Members()
            .raw("clientTaskUuid", uuidObject(task.uuid))
            .raw("clientTriggerConfiguration",
                 Members()
                     .raw("asapTriggerCfg",
                          Members().boolean("isUTC", true).raw("validTo", dateObject(validUntil)).text())
                     .number("triggerType", 4)
                     .text())
            .string("clientTriggerDescription", description)
            .text();
    taliso::TaskIdentification created;
    if (!identificationRequest(envelope(kTasks + "RpcCreateClientTriggerRequest", fields),
                               (kTasks + "RpcCreateClientTriggerResponse").c_str(),
                               "clientTriggerStaticObjectIdentification", false, created))
        return false;
    trigger = created;
    return true;
}

// Points the trigger at a single computer, sent as an array of one. The trigger goes out with its
// version guard, so pass the identification that createClientTrigger returned. The result is
// written last, so it may be the same object as the trigger.
bool TALISOBrokwire::setClientTriggerTargets(const taliso::TaskIdentification& trigger,
                                             const boost::uuids::uuid& computer, taliso::TaskIdentification& result)
{
    const std::string fields = Members()
                                   .raw("clientTriggerStaticObjectIdentification", identificationObject(trigger))
                                   .raw("targetUuids", uuidArray({computer}))
                                   .text();
    taliso::TaskIdentification read;
    if (!identificationRequest(envelope(kTasks + "RpcSetClientTriggerTargetsRequest", fields),
                               (kTasks + "RpcSetClientTriggerTargetsResponse").c_str(),
                               "clientTriggerStaticObjectIdentification", false, read))
        return false;
    result = read;
    return true;
}

// Creates a server task of type 13 that synchronises staff from a directory. The placeholders pair
// a console field with the name of the directory attribute that fills it, such as "displayName"
// with "cn". Only the UUID of the new task is returned; getServerTask supplies the version guard
// when it is needed.
bool TALISOBrokwire::createStaffSynchronizationServerTask(bool extended, const std::string& name,
                                                          const std::string& description, boost::uuids::uuid& task)
{
    Members userData;
    userData.string("phoneNumber", "telephoneNumber")
        .string("SID", "objectSid")
        .string("officeNameLocation", "physicalDeliveryOfficeName")
        .string("mail", "mail")
        .string("displayName", "cn");
    // The two additional fields are mapped only in the extended form; otherwise the members are
    // absent.
    if (extended)
        userData.string("jobTitle", "title").string("teamName", "division");
    // Only bytes 8 and 9 are set, which gives the fixed group id
    // 00000000-0000-0000-7021-000000000000.
    boost::uuids::uuid staffGroup{};
    staffGroup.data[8] = 0x70;
    staffGroup.data[9] = 0x21;
    const std::string settings = Members()
                                     .raw("activeDirectorySettings", "{}")
                                     .string("placeholderGroupName", "name")
                                     .string("placeholderGroupDescription", "description")
                                     .string("placeholderStaffName", "cn")
                                     .string("placeholderStaffDescription", "description")
                                     .number("staffCollisionHandling", 2)
                                     .raw("staffGroupUuid", uuidObject(staffGroup))
                                     .raw("userDataPlaceholders", userData.text())
                                     .raw("userGroupPlaceHolders", Members().string("SID", "objectGUID").text())
                                     .text();
    const std::string fields =
        Members()
            .raw("serverTaskConfiguration",
                 Members().number("taskType", 13).raw("staffThirdPartyResourceSynchronization", settings).text())
            .raw("staticObjectData", Members().string("description", description).string("name", name).text())
            .text();
    taliso::TaskIdentification created;
    if (!identificationRequest(envelope(kTasks + "RpcCreateServerTaskRequest", fields),
                               (kTasks + "RpcCreateServerTaskResponse").c_str(), "staticObjectIdentification", false,
                               created))
        return false;
    task = created.uuid;
    return true;
}

// Looks up the present identification of a task by its UUID. Call it before removeServerTask when
// only the UUID is known, as after createStaffSynchronizationServerTask.
bool TALISOBrokwire::getServerTask(const boost::uuids::uuid& task, taliso::TaskIdentification& identification)
{
    taliso::TaskIdentification read;
    if (!identificationRequest(
            envelope(kTasks + "RpcGetServerTaskRequest", Members().raw("uuid", uuidObject(task)).text()),
            (kTasks + "RpcGetServerTaskResponse").c_str(), "staticObjectIdentification", false, read))
        return false;
    identification = read;
    return true;
}

// Sends the version guard along with the UUID, so a bare UUID is not enough to remove a task.
bool TALISOBrokwire::removeServerTask(const taliso::TaskIdentification& identification)
{
    return acknowledgedRequest(
        envelope(kTasks + "RpcRemoveServerTaskRequest",
                 Members().raw("staticObjectIdentification", identificationObject(identification)).text()),
        (kTasks + "RpcRemoveServerTaskResponse").c_str());
}

// Runs a report and calls readRow for each row. The definition selects the report, the symbols
// select its columns, and filters and sorting are lists of JSON objects without brackets. A symbol
// that readRow asks for must be among the symbols, or the lookup throws and the report fails. An
// exception in a later row also fails it, but whatever the callback stored for earlier rows
// remains with the caller.
template <typename ReadRow>
bool TALISOBrokwire::report(std::uint32_t definition, const std::vector<std::uint32_t>& symbols,
                            const std::string& filters, const std::string& sorting, const char* caller, ReadRow readRow)
{
    std::string used;
    // Each symbol number also serves as its column id.
    for (const std::uint32_t symbol : symbols)
        used +=
            (used.empty() ? "" : ",") +
            Members().raw("aggregation_parameter", "{}").number("column_id", symbol).number("symbol_id", symbol).text();
    Members data;
    // An empty filter or sorting text leaves the member out altogether, so the report is then
    // neither narrowed nor ordered by the request.
    if (!filters.empty())
        data.raw("filter", "[" + filters + "]");
    data.raw("used_symbol", "[" + used + "]").number("query_usage_definition_id", definition);
    if (!sorting.empty())
        data.raw("sorting", "[" + sorting + "]");
    // A null caller omits the line that names this server and the calling method, as
    // getServerTasks does.
    if (caller != nullptr)
        data.string("console_path", fmt::format("VqServer: {}, Caller: {}", m_serverIdentity, caller));
    const Reply reply =
        sendRequest(envelope("Taliso.Common.NetworkMessage.ConsoleApi.Reports.RpcGenerateReportRequest",
                             Members().raw("reportTemplate", Members().raw("data", data.text()).text()).text()));
    bool accepted = false;
    try
    {
        if (reply.status == 0)
        {
            const ReportTable table(reply.text.text());
            // A reply without columns is a failure, whereas columns without rows are a successful
            // empty result. The exception only leads to the catch below; the error text comes from
            // checkReply.
            if (table.empty())
                throw std::runtime_error("Report symbol lookup failed");
            for (std::size_t row = 0; row < table.rows(); ++row)
                readRow(ReportRow(table, row));
            accepted = true;
        }
    }
    catch (const std::exception&)
    {
        accepted = false;
    }
    return checkReply(accepted, reply);
}

// Appends the groups that match the filter on symbol 819. locationTypeSupport selects where the
// location comes from: 0 leaves it out, 1 uses symbol 4555 and anything else 5682.
bool TALISOBrokwire::getGroups(int locationTypeSupport, std::vector<taliso::Group>& groups)
{
    std::vector<std::uint32_t> symbols = {816, 814, 818, 819};
    const std::uint32_t location = locationTypeSupport == 0 ? 0 : locationTypeSupport == 1 ? 4555 : 5682;
    if (location != 0)
        symbols.push_back(location);
    return report(2, symbols, reportFilter(819, 11, "val_int", "1"), "", "getGroups", [&](const ReportRow& row) {
        taliso::Group group;
        group.name = utils::toWide(row.string(816));
        group.uuid = row.uuid(814);
        group.parentUuid = row.uuid(818);
        if (location != 0)
        {
            const std::uint64_t id = row.resourceId(location);
            // The ids differ between the two symbols, so the table must match the column that was
            // requested.
            const std::uint64_t* table = location == 4555 ? kLocationIds4555 : kLocationIds5682;
            // Starts at 1 to pass over the placeholder. An id that is not in the table leaves the
            // location type at its initial value.
            for (int position = 1; position < 8; ++position)
                if (table[position] == id)
                    group.locationType = static_cast<taliso::GroupLocationType>(position);
        }
        groups.push_back(std::move(group));
    });
}

// Appends one entry per row. With tags the extra column is required, so a reply that lacks it
// fails the whole report.
bool TALISOBrokwire::getMachines(bool withTags, std::vector<taliso::Machine>& machines)
{
    std::vector<std::uint32_t> symbols = {644, 650, 657, 692};
    if (withTags)
        symbols.push_back(4507);
    return report(21, symbols, "", "", "getMachines", [&](const ReportRow& row) {
        taliso::Machine machine;
        if (withTags)
        {
            const std::string text = row.string(4507);
            std::size_t start = 0;
            // Splits at commas and drops empty pieces. For "x,,y" it takes x, finds nothing
            // between the commas, then takes y; start becomes 5, which exceeds the length of 4 and
            // ends the loop.
            while (start <= text.size())
            {
                // find returns npos after the last comma; min turns that into the end of the text
                // so that the last tag is cut correctly.
                const std::size_t comma = std::min(text.find(',', start), text.size());
                if (comma > start)
                    machine.tags.push_back(text.substr(start, comma - start));
                start = comma + 1;
            }
            std::sort(machine.tags.begin(), machine.tags.end());
        }
        machine.name = utils::toWide(row.string(644));
        machine.description = utils::toWide(row.string(650));
        machine.uuid = row.uuid(657);
        machine.staticGroupUuid = row.uuid(692);
        machines.push_back(std::move(machine));
    });
}

// Uses the same report and filter as getGroups but requests little more than the UUID, for callers
// that need only the identifiers.
bool TALISOBrokwire::getAccessibleGroups(std::vector<boost::uuids::uuid>& groups)
{
    return report(2, {814, 819}, reportFilter(819, 11, "val_int", "1"), "", "getAccessibleGroups",
                  [&](const ReportRow& row) { groups.push_back(row.uuid(814)); });
}

// Short form of getMachines: the same report, reduced to the UUID column.
bool TALISOBrokwire::getAccessibeMachines(std::vector<boost::uuids::uuid>& computers)
{
    return report(21, {657}, "", "", "getAccessibeMachines",
                  [&](const ReportRow& row) { computers.push_back(row.uuid(657)); });
}

// All nine columns are required, so one missing value fails the report. The resource ids are
// narrowed to their low 32 bits: an id such as 0x071000000000045F would be stored as 0x45F, or
// 1119.
bool TALISOBrokwire::getAlerts(std::vector<taliso::Alert>& alerts)
{
    return report(10022, {220, 226, 227, 229, 230, 231, 232, 3009, 4296}, "", "", "getAlerts",
                  [&](const ReportRow& row) {
                      taliso::Alert alert;
                      alert.changeSequenceNumber = row.integer(3009);
                      alert.computerUuid = row.uuid(220);
                      alert.severity = static_cast<std::int32_t>(row.integer(226));
                      alert.occurred = row.time(227);
                      alert.product = static_cast<std::int32_t>(row.resourceId(229));
                      alert.subProduct = static_cast<std::int32_t>(row.resourceId(230));
                      alert.functionalityStatus = static_cast<std::int32_t>(row.resourceId(231));
                      alert.problem = static_cast<std::int32_t>(row.resourceId(232));
                      alert.problemDetail = static_cast<std::int32_t>(row.resourceId(4296));
                      alerts.push_back(alert);
                  });
}

// Looks up the names for the given users. With an empty list no filter is sent, so the request is
// for all users of the report and not for none.
bool TALISOBrokwire::getUserNames(const std::vector<taliso::UserUuid>& users,
                                  std::vector<taliso::UserUuidNamePair>& names)
{
    std::string filter;
    if (!users.empty())
        filter =
            reportFilter(716, 11, "val_uuid", uuidList(std::vector<boost::uuids::uuid>(users.begin(), users.end())));
    return report(5, {716, 711}, filter, "", "getUserNames", [&](const ReportRow& row) {
        names.push_back(taliso::UserUuidNamePair{taliso::UserUuid(row.uuid(716)), row.string(711)});
    });
}

// Filters on a single user. If the reply has no rows the call still succeeds and both outputs keep
// their previous values, so initialise them before calling.
bool TALISOBrokwire::getBasicInfo(const taliso::UserUuid& user, std::string& name, utils::Ticks& duration)
{
    return report(5, {716, 729, 711}, reportFilter(716, 0, "val_uuid", uuidList({user.uuid()})), "", "getBasicInfo",
                  [&](const ReportRow& row) {
                      // The column counts minutes, and the assignment converts them to ticks.
                      duration = std::chrono::minutes(static_cast<std::int32_t>(row.integer(729)));
                      name = row.string(711);
                  });
}

// Takes the users whose symbol 715 is false. The filter does the selection; the callback reads
// only the UUID.
bool TALISOBrokwire::getEnabledUsers(std::vector<taliso::UserUuid>& users)
{
    return report(5, {715, 716}, reportFilter(715, 0, "val_bool", "false"), "", "getEnabledUsers",
                  [&](const ReportRow& row) { users.emplace_back(row.uuid(716)); });
}

// Fetches changes incrementally. The sequence number goes into the filter and comes back as the
// highest one seen: with 100 passed in and rows numbered 101 and 103, the caller gets 103 and
// passes that next time.
bool TALISOBrokwire::getDetectionEventsState(std::int64_t& lastChangeSequenceNumber, bool withUser,
                                             std::vector<taliso::MendrixToVqDetectionEventState>& states)
{
    std::vector<std::uint32_t> symbols = {4114, 4113, 4110};
    if (withUser)
        symbols.push_back(4720);
    boost::uuids::uuid nobody;
    // A UUID of all 0xff bytes marks a change whose author was not requested or is not in the row.
    // It differs from the nil UUID.
    std::fill(nobody.begin(), nobody.end(), 0xff);
    // Starts at the value passed in, so a reply without rows leaves the number unchanged and it
    // can never go back.
    std::int64_t highest = lastChangeSequenceNumber;
    const bool done = report(10320, symbols, reportFilter(4110, 3, "val_int", std::to_string(lastChangeSequenceNumber)),
                             Members().boolean("ascending", true).number("symbol_id", 4110).text(),
                             "getDetectionEventsState", [&](const ReportRow& row) {
                                 taliso::MendrixToVqDetectionEventState state;
                                 state.detectionUuid = row.uuid(4114);
                                 state.muted = row.boolean(4113);
                                 state.changedBy =
                                     taliso::UserUuid(withUser ? row.optionalUuid(4720).value_or(nobody) : nobody);
                                 states.push_back(state);
                                 highest = std::max(highest, row.integer(4110));
                             });
    // Written even when the report failed, because the rows handled before the failure are already
    // in states.
    lastChangeSequenceNumber = highest;
    return done;
}

// Looks up directory data by user name. Only the name is required in a row; the other values may
// be missing. An empty name list sends no filter and so does not restrict the report.
bool TALISOBrokwire::getComputerUsersInfo(const std::vector<std::string>& userNames, bool extended,
                                          std::vector<taliso::AdExtendedUserInfo>& info)
{
    std::vector<std::uint32_t> symbols = {3093, 3090, 3091};
    if (extended)
    {
        symbols.push_back(4446);
        symbols.push_back(4447);
    }
    std::string filter;
    if (!userNames.empty())
    {
        std::string names = stringArray(userNames);
        // Cuts the brackets off the array for the same reason as uuidList: reportFilter adds its
        // own.
        filter = reportFilter(3093, 11, "val_string", names.substr(1, names.size() - 2));
    }
    return report(53, symbols, filter, "", "getComputerUsersInfo", [&](const ReportRow& row) {
        taliso::AdExtendedUserInfo user;
        user.userName = row.string(3093);
        user.fullName = row.optionalString(3090);
        user.email = row.optionalString(3091);
        if (extended)
        {
            user.phone = row.optionalString(4446);
            user.department = row.optionalString(4447);
        }
        info.push_back(std::move(user));
    });
}

// The parameter named report hides the member template of that name, so the call needs this->.
// Entries are appended for rows that pass both filters, one of them on the sequence number the
// caller saw last.
bool TALISOBrokwire::getDyvaultReport(std::int64_t lastChangeSequenceNumber, std::vector<taliso::DyvaultInfo>& report)
{
    const std::string filters = reportFilter(4211, 0, "val_int", "704774154") + "," +
                                reportFilter(4207, 3, "val_int", std::to_string(lastChangeSequenceNumber));
    return this->report(10326, {4213, 4253, 4205, 4252, 4235, 4278, 4211, 4207}, filters, "", "getDyvaultReport",
                        [&](const ReportRow& row) {
                            taliso::DyvaultInfo entry;
                            const std::string hash = row.string(4213);
                            // Accepts only 40 or 64 characters, the hexadecimal lengths of SHA-1
                            // and SHA-256. Any other text leaves the hash unset but keeps the
                            // entry.
                            if (hash.size() == 40 || hash.size() == 64)
                                entry.fileHash = hash;
                            const std::uint64_t state = row.resourceId(4253);
                            // An id that is not in the table leaves the state at its initial value
                            // and does not fail the row.
                            for (int index = 0; index < 5; ++index)
                                if (kDyvaultStates[index] == state)
                                    entry.state = static_cast<taliso::DyvaultAnalysisState>(index);
                            entry.occurred = row.time(4205);
                            entry.changeSequenceNumber = row.integer(4207);
                            entry.analysisTime = row.optionalTime(4252);
                            if (const std::optional<std::int64_t> score = row.optionalInteger(4235))
                                entry.score = static_cast<std::int32_t>(*score);
                            // The report delivers the key as an integer, while the entry keeps it
                            // as decimal text.
                            if (const std::optional<std::int64_t> key = row.optionalInteger(4278))
                                entry.analysisKey = std::to_string(*key);
                            report.push_back(std::move(entry));
                        });
}

// Restricts the report to one computer through symbol 657, the same one that getMachines reads as
// the machine's UUID.
bool TALISOBrokwire::getProbelogLogs(const taliso::NodeUuid& computer, std::vector<taliso::ProbelogLogInfo>& logs)
{
    return report(10070, {657, 2360, 852}, reportFilter(657, 0, "val_uuid", uuidList({computer.uuid()})), "",
                  "getProbelogLogs", [&](const ReportRow& row) {
                      logs.push_back(taliso::ProbelogLogInfo{row.integer(2360), row.time(852)});
                  });
}

// The values are placed by position, so their order must follow the fields of
// taliso::ServerTaskInfo.
bool TALISOBrokwire::getServerTasks(std::vector<taliso::ServerTaskInfo>& tasks)
{
    return report(41, {744, 733, 2584, 2576, 2578}, "", "", nullptr, [&](const ReportRow& row) {
        tasks.push_back(taliso::ServerTaskInfo{
            row.uuid(744), row.string(733), static_cast<std::int32_t>(row.integer(2584)),
            static_cast<std::int32_t>(row.integer(2576)), static_cast<std::int32_t>(row.integer(2578))});
    });
}

// Reads the rights of the logged-in user and, if asked, the matrix that goes with them. The rights
// are essential: an empty list refuses the reply and leaves both outputs alone. The matrix is an
// extra whose absence does not fail the call.
bool TALISOBrokwire::getUserAccessRights(bool withMatrix, std::vector<taliso::AccessRight>& rights,
                                         std::optional<taliso::AccessRightsMatrix>& matrix)
{
    const Reply reply = sendRequest(
        envelope("Taliso.Common.NetworkMessage.ConsoleApi.Security.RpcGetUserAccessRightsRequest",
                 withMatrix ? Members().boolean("returnAccessRightsMatrix", true).text() : std::string("{}")));
    bool accepted = false;
    try
    {
        if (reply.status == 0)
        {
            const utils::JsonValuePtr body = replyBody(
                reply.text.text(), "Taliso.Common.NetworkMessage.ConsoleApi.Security.RpcGetUserAccessRightsResponse");
            std::vector<taliso::AccessRight> read;
            for (const utils::JsonValuePtr& element :
                 utils::JsonObject::get(body, "accessRights")->asArray().elements())
                read.push_back(
                    taliso::AccessRight{readUuidObject(utils::JsonObject::get(element, "resourceUuid")),
                                        accessTypeOf(utils::JsonObject::get(element, "accessType")->asInt())});
            // Has its own try block so that a problem in the matrix cannot discard the rights that
            // were already read.
            std::optional<taliso::AccessRightsMatrix> readMatrix;
            try
            {
                const utils::JsonValuePtr found = body->asObject().find("accessRightsMatrix");
                const utils::JsonValuePtr homes = body->asObject().find("homeGroups");
                // The matrix needs both members; with only one of them present it stays empty.
                if (found && homes)
                {
                    taliso::AccessRightsMatrix built;
                    // The rights and groups are appended in the order of the reply, because the
                    // relations refer to them by index. Skipping or sorting entries would break
                    // those references.
                    for (const utils::JsonValuePtr& element :
                         utils::JsonObject::get(found, "accessRights")->asArray().elements())
                        built.accessRights.push_back(readUuidObject(element));
                    for (const utils::JsonValuePtr& element :
                         utils::JsonObject::get(found, "groups")->asArray().elements())
                        built.groups.push_back(readUuidObject(element));
                    for (const utils::JsonValuePtr& element :
                         utils::JsonObject::get(found, "relations")->asArray().elements())
                        built.relations.push_back(taliso::AccessRightsMatrix::Relation{
                            static_cast<std::int32_t>(utils::JsonObject::get(element, "accessRightIndex")->asInt()),
                            accessTypeOf(utils::JsonObject::get(element, "accessType")->asInt()),
                            static_cast<std::int32_t>(utils::JsonObject::get(element, "groupIndex")->asInt())});
                    for (const utils::JsonValuePtr& element : homes->asArray().elements())
                        built.homeGroups.push_back(readUuidObject(element));
                    // Set only once every part has been read, so a partly filled matrix never gets
                    // out.
                    readMatrix = std::move(built);
                }
            }
            catch (const std::exception&)
            {
                readMatrix.reset();  // a malformed matrix is no matrix
            }
            accepted = !read.empty();
            if (accepted)
            {
                rights = std::move(read);
                // Also assigned when no matrix was read, which clears one left over from an
                // earlier call.
                matrix = std::move(readMatrix);
            }
        }
    }
    catch (const std::exception&)
    {
        accepted = false;
    }
    return checkReply(accepted, reply);
}

// Sends all incidents in a single request, so they are acknowledged or refused together. An empty
// list still sends a request, with "incidents" as an empty array.
bool TALISOBrokwire::publishIncidents(const std::vector<taliso::Incident>& incidents)
{
    std::string entries;
    for (const taliso::Incident& incident : incidents)
    {
        // This message takes the computers as plain UUID texts, so uuidArray, which wraps each one
        // in an object, does not fit here.
        std::vector<std::string> computers;
        for (const boost::uuids::uuid& computer : incident.computers)
            computers.push_back(boost::uuids::to_string(computer));
        // Both links are built from the incident id: for id 7 they end in /7/computers and
        // /7/timeline.
        entries +=
            (entries.empty() ? "" : ",") +
            Members()
                .string("name", incident.name)
                .string("description", incident.description)
                .string("author", incident.author)
                .raw("computer_uuids", stringArray(computers))
                .number("severity", incident.severity)
                .raw("occurred", dateObject(incident.occurred))
                .string("affected_computers_link", fmt::format("{}/{}/computers", m_incidentLinkBase, incident.id))
                .string("overview_link", fmt::format("{}/{}/timeline", m_incidentLinkBase, incident.id))
                .text();
    }
    return acknowledgedRequest(
        envelope("Taliso.Common.NetworkMessage.ConsoleApi.Notifications.RPCPublishIncidentsRequest",
                 Members().raw("incidents", "[" + entries + "]").text()),
        "Taliso.Common.NetworkMessage.ConsoleApi.Notifications.RPCPublishIncidentsResponse");
}

}  // namespace console
