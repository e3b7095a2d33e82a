/*
 * Sends action history rows from the database to a list of destinations, in batches, as a periodic
 * task. A fixed table maps each row's operation and object type to an audit kind, the kind decides
 * which row columns become named details, and the entries go to the destination's exporter. Every
 * destination has its own position, loaded from the database on first use and moved on in memory
 * only after the new value is stored, so a failed run starts again at the same rows. The filter
 * names for alarm entries are cached in the task and shared by the destinations.
 */
#include "console/export/AuditExportTask.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <optional>
#include <stdexcept>
#include <unordered_map>

#include <fmt/format.h>

#include "common/config/ConfigurationManager.h"
#include "common/errors/LogCaught.h"
#include "common/reporting/IReporting.h"
#include "common/utils/DurationText.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "console/connector/KorvanOrvelConnectorError.h"
#include "console/export/AuditLogNames.h"
#include "db/SQLException.h"
#include "db/access/IActionHistoryData.h"
#include "db/access/IConfigurationData.h"

namespace audit_log
{

namespace
{

// Caps the rows read for one destination in one run, not the total of a run.
constexpr std::int32_t kDefaultBatchLimit = 200;

// One mapping rule: the pair of operation and object type gives the kind. Kind 0 must not be used
// here, since kindOf returns it for "no rule".
struct KindEntry
{
    ah::ActionHistoryOperation operation;
    std::int32_t objectType;
    std::int32_t kind;
};

// Collects the rules in one list. kindOf takes the first match, so a pair entered twice would keep
// its earlier kind. A new kind also needs a case in buildAuditDetails, or its rows are left out of
// the export.
std::vector<KindEntry> buildKindTable()
{
    using enum ah::ActionHistoryOperation;
    std::vector<KindEntry> t = {
        {Unsafe, 0, 9},
        {Safe, 0, 8},
        {DownloadStart, 0, 20},
        {DownloadReady, 0, 22},
        {DownloadRetry, 0, 20},
        {Banned, 0, 12},
        {Unbanned, 0, 13},
        {Cleaned, 0, 14},
        {Resolved, 1, 15},
        {Unresolved, 1, 16},
        {PriorityChanged, 1, 17},
        {Unsafe, 2, 19},
        {Safe, 2, 18},
        {DownloadStart, 2, 21},
        {DownloadReady, 2, 22},
        {DownloadRetry, 2, 21},
        {ProbelogLogDownload, 3, 35},
        {Remediation, 3, 23},
        {Kill, 4, 23},
        {Created, 5, 3},
        {Modified, 5, 4},
        {Deleted, 5, 5},
        {Enabled, 5, 6},
        {Disabled, 5, 7},
        {Created, 6, 27},
        {Modified, 6, 29},
        {Deleted, 6, 28},
        {Enabled, 6, 30},
        {Disabled, 6, 31},
        {AddedToRule, 6, 32},
        {RemovedFromRule, 6, 33},
        {Created, 7, 24},
        {StateChanged, 7, 26},
        {Deleted, 7, 25},
        {Login, 9, 1},
        {Logout, 9, 2},
        {Modified, 10, 34},
    };
    // The kind does not depend on the object type here: a tag attached to type 0 and one attached
    // to type 13 both give 36.
    for (std::int32_t type : {0, 1, 3, 4, 5, 6, 7, 13})
    {
        t.push_back({TagAttached, type, 36});
        t.push_back({TagDetached, type, 37});
    }
    t.insert(t.end(), {{RemoteConnect, 3, 38}, {RemoteDisconnect, 3, 39}, {RemoteCommand, 3, 40}});
    for (std::int32_t type : {0, 1, 3, 4, 7})
        t.push_back({Comment, type, 41});
    t.insert(t.end(), {{Created, 13, 42},
                       {Modified, 13, 43},
                       {AssigneeChanged, 13, 44},
                       {StatusChanged, 13, 45},
                       {ObjectAdded, 13, 46},
                       {ObjectRemoved, 13, 47}});
    // Type 255 has rules only from this loop, so other operations on it map to no kind.
    for (std::int32_t type : {0, 1, 3, 4, 7, 13, 255})
    {
        t.push_back({CommentAdded, type, 48});
        t.push_back({CommentUpdated, type, 49});
        t.push_back({CommentDeleted, type, 50});
    }
    // SubmitToSandvault shares kind 23 with Remediation and Kill; the details tell them apart by
    // the row's secondId.
    t.insert(t.end(), {{Accepted, 15, 51},
                       {Rejected, 15, 52},
                       {NotificationResolved, 15, 53},
                       {UsersActionsModified, 5, 54},
                       {SubmitToSandvault, 0, 23},
                       {TargetsModified, 5, 55},
                       {TargetsModified, 6, 56},
                       {AccessGroupModified, 5, 57},
                       {AccessGroupModified, 6, 58},
                       {AccessGroupModified, 7, 59},
                       {AccessGroupModified, 13, 60},
                       {Modified, 11, 61},
                       {Deleted, 11, 62},
                       {SeverityChanged, 13, 63}});
    return t;
}

// The table is built on the first call and is constant from then on; the language makes that first
// initialisation thread-safe.
const std::vector<KindEntry>& kindTable()
{
    static const std::vector<KindEntry> table = buildKindTable();
    return table;
}

std::string orUnknown(const std::string& text)
{
    return text.empty() ? std::string("Unknown") : text;
}

// A missing text and an empty one give the same "Unknown".
std::string orUnknown(const std::optional<std::string>& text)
{
    return text ? orUnknown(*text) : std::string("Unknown");
}

// Bounds-checked lookup. With six names, index 5 gives the last one, while 6 and -1 give `other`.
// The sign is tested before the cast to an unsigned type.
template <std::size_t N>
std::string nameAt(const std::array<const char*, N>& names, std::int64_t index, const char* other)
{
    return index >= 0 && static_cast<std::size_t>(index) < N ? names[static_cast<std::size_t>(index)] : other;
}

// A whole decimal number with an optional sign that fits 32 bits.
std::optional<std::int32_t> parseInt32(std::string_view text)
{
    // from_chars does not accept a leading plus, so it is removed first: "+5" gives 5.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    std::int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [last, error] = std::from_chars(text.data(), end, value);
    // The whole text has to be consumed: "12a" stops before the end and gives nothing, as does a
    // number beyond 32 bits.
    if (text.empty() || error != std::errc() || last != end)
        return std::nullopt;
    return value;
}

// The names of the category-0 column filters by id; nothing when the database could not give them.
std::optional<AuditExportTask::FilterNames> readFilterNames(da::IConfigurationData& data)
{
    try
    {
        return data.getColumnsFilters(0);
    }
    catch (const dbc::SQLException&)
    {
        // The row goes out without the names; a later row reads them again.
        utils::logCaughtException("Audit export: the column filter names could not be read");
        // Nothing, as opposed to an empty map, lets the caller tell a failed read from a database
        // without filters.
        return std::nullopt;
    }
}

// Turns "id;text;text" into "filter name; text; text". With filter 3 named "Hash", "3;abc;x" gives
// "Hash; abc; x". A text without a leading number, such as "abc", keeps all its parts and takes
// the name of filter 0.
std::string alarmValue(const std::string& secondaryName, const AuditExportTask::FilterNames& names)
{
    // Splits at each semicolon and keeps empty parts. Even an empty text gives one part, which
    // makes parts.front() below valid.
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t split = secondaryName.find(';', start);
        parts.push_back(secondaryName.substr(start, split == std::string::npos ? std::string::npos : split - start));
        if (split == std::string::npos)
            break;
        start = split + 1;
    }
    int filterId = 0;
    if (std::optional<std::int32_t> id = parseInt32(parts.front()))
    {
        filterId = *id;
        parts.erase(parts.begin());
    }
    // An unknown id falls back to filter 0; if that is absent too, the name is empty and the value
    // starts with "; ".
    auto found = names.find(filterId);
    if (found == names.end())
        found = names.find(0);
    const std::string filterName = found == names.end() ? std::string() : found->second;
    return fmt::format("{}; {}", filterName, fmt::join(parts, "; "));
}

// The position text as a signed 64-bit number: leading blanks skipped, trailing text ignored.
std::int64_t parsePosition(const std::string& text)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtoll sets errno on overflow but does not reset it on success, so an old ERANGE would be
    // mistaken for a failure.
    errno = 0;
    const long long value = std::strtoll(begin, &end, 10);
    // No digits were read. Both exceptions end in exportTarget's last handler, so the destination
    // is skipped for this run and its position is read again in the next.
    if (end == begin)
        throw std::invalid_argument("invalid stoll argument");
    if (errno == ERANGE)
        throw std::out_of_range("stoll argument out of range");
    return value;
}

// Accepts a plain count of minutes or a duration text: "5" is five minutes. A number outside 1 to
// 1'000'000'000 is passed on to the duration parser. Missing or unusable text gives one minute, so
// the result is positive in every case.
utils::Ticks readInterval(const utils::ConfigurationManager& configuration)
{
    const utils::Ticks fallback = std::chrono::duration_cast<utils::Ticks>(std::chrono::minutes(1));
    const std::optional<std::string> text = configuration.findStringAtPath("Server.TALISOAuditExportInterval");
    if (!text)
        return fallback;
    std::int64_t minutes = 0;
    const char* end = text->data() + text->size();
    const auto [last, error] = std::from_chars(text->data(), end, minutes);
    // Older configurations keep the interval as a plain number of minutes.
    if (error == std::errc() && last == end && minutes > 0 && minutes <= 1'000'000'000)
        return std::chrono::duration_cast<utils::Ticks>(std::chrono::minutes(minutes));
    utils::Ticks parsed{};
    if (utils::parseDuration(*text, parsed) && parsed.count() > 0)
        return parsed;
    return fallback;
}

}  // namespace

// The base class receives a callback on this object before the members below are constructed, so
// run() must not be called until the constructor has finished.
AuditExportTask::AuditExportTask(IReporting& reporting, const utils::ConfigurationManager& configuration, Data data,
                                 std::vector<AuditExportDestination> destinations, utils::ITimeSource& time)
    : utils::PeriodicTask([this] { run(); }, reporting, "AuditExportTask", {}, readInterval(configuration), time),
      m_log(reporting),
      m_data(std::move(data)),
      m_batchLimit(configuration.getIntAtPath("Server.TALISOAuditExportItemsLimit", kDefaultBatchLimit)),
      m_destinations(std::move(destinations))
{
}

// Destinations are served one after another. exportTarget handles std::exception itself, so a
// failure at one does not keep the next from its turn.
void AuditExportTask::run()
{
    for (AuditExportDestination& destination : m_destinations)
        exportTarget(destination);
}

// Both values must match: Created on object type 5 gives 3, on object type 6 it gives 27. The
// result 0 means the row is not exported.
std::int32_t AuditExportTask::kindOf(std::int32_t operation, std::int32_t objectType)
{
    for (const KindEntry& entry : kindTable())
        if (static_cast<std::int32_t>(entry.operation) == operation && entry.objectType == objectType)
            return entry.kind;
    return 0;
}

// One batch for one destination: find the position, read the rows after it, convert them, hand
// them to the exporter, then store the position it returns. Any throw on the way leaves
// lastExportedId as it was before the failing step.
void AuditExportTask::exportTarget(AuditExportDestination& destination)
{
    try
    {
        // Fetched inside the try block, so a failure to get the data access is logged like any
        // other error.
        const auto [data, history] = m_data();
        // -1 marks a position not loaded yet. Once loaded, the value in memory is used and the
        // database is not asked again.
        if (destination.lastExportedId == -1)
        {
            // No position yet: nothing goes to this destination until the database holds one.
            const std::optional<std::string> text = data->getConfigValue(destination.positionKey);
            if (!text)
                return;
            destination.lastExportedId = parsePosition(*text);
        }

        const std::vector<ah::ActionHistoryView> rows =
            history->getActionHistoryBatchToExport(m_batchLimit, destination.lastExportedId);
        if (rows.empty())
            return;

        // Rows with originCode 0 go to the first list, the others to the second. The exporter gets
        // both, each in row order, because rows in the second list count for the position too.
        std::vector<audit_log::AuditInfo> published;
        std::vector<audit_log::AuditInfo> positionOnly;
        positionOnly.reserve(rows.size());
        for (const ah::ActionHistoryView& row : rows)
        {
            const std::int32_t kind = kindOf(row.operation, row.objectType);
            if (kind == 0)
                continue;
            Details details = buildAuditDetails(kind, row, *data, &m_filterNames);
            // Guards against a kind that is in the table but has no case in buildAuditDetails.
            if (details.empty())
                continue;
            audit_log::AuditInfo info;
            info.action = kind;
            info.result = row.status;
            info.parameters = std::move(details);
            info.time = row.occurred;
            info.userUuid = row.userUuid;
            info.exportToSyslog = row.exportToSyslog;
            info.id = row.id;
            info.userName = row.userName;
            (row.originCode == 0 ? published : positionOnly).push_back(std::move(info));
        }

        // When no row was converted, the exporter is not called and the last row's id becomes the
        // position; otherwise the same batch would come back in every run. Rows 11, 12 and 13
        // without a kind move it to 13. This relies on the batch being sorted by ascending id.
        const std::int64_t position =
            published.empty() && positionOnly.empty() ? rows.back().id : destination.exporter(published, positionOnly);
        // A position that cannot be stored (the write throws) is read again from the old one next run.
        data->setConfigValue(destination.positionKey, std::to_string(position));
        // Follows the database write, so memory does not run ahead of the stored value.
        destination.lastExportedId = position;
    }
    catch (const console::KorvanOrvelConnectorError& e)
    {
        // The position has not moved, so the next run reads from the same place again.
        m_log.error("{}. {}", "AuditExportTask: Error occurred while exporting audit to Mendrix", e.what());
    }
    catch (const dbc::SQLException&)
    {
        // Covers the reads as well as the write of the position.
        utils::logCaughtException(m_log, "AuditExportTask: Error occurred, when extracting audit data from DB");
    }
    catch (const std::exception& e)
    {
        m_log.error("{}. {}",
                    fmt::format("AuditExportTask: Unknown error occurred, when trying to export audit log. Export "
                                "target: {}",
                                destination.name),
                    e.what());
    }
}

// Picks the columns for one kind and labels them. An empty result tells exportTarget to leave the
// row out. `filterNames` may be null, in which case alarm kinds read the names on each call;
// otherwise it is the cache to use and fill.
AuditExportTask::Details AuditExportTask::buildAuditDetails(std::int32_t kind, const ah::ActionHistoryView& row,
                                                            da::IConfigurationData& data,
                                                            std::optional<FilterNames>* filterNames)
{
    // Indexed by the row's secondId, so the order is fixed: 3 is "Reboot". The "Unknown" entries
    // at 0 and 2 hold the later names in place.
    static const std::array<const char*, 12> remediations = {"Unknown",
                                                             "Kill process",
                                                             "Unknown",
                                                             "Reboot",
                                                             "Shutdown",
                                                             "Wake-up call",
                                                             "Scan",
                                                             "Probelog Log",
                                                             "Isolate",
                                                             "End Isolate",
                                                             "Submit to Sandvault",
                                                             "Log out user"};
    static const std::array<const char*, 6> taskStates = {"Pending",   "Running",          "Paused",
                                                          "Completed", "MaxAlarmsReached", "Removed"};

    // Fallback forms for most cases. Alarm, remediation, status and object type details use the
    // raw columns, where an empty text must stay distinguishable.
    const std::string object = orUnknown(row.objectName);
    const std::string secondary = orUnknown(row.secondaryName);
    const std::string note = orUnknown(row.note);
    switch (kind)
    {
    case 1:
    case 2:
        return {{"User", secondary}};
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 54:
    case 55:
    case 57:
        return {{"Rule", object}};
    case 8:
    case 9:
    case 12:
    case 13:
    case 14:
    case 20:
        return {{"Hash", secondary}};
    case 15:
    case 16:
    case 17: {
        // The pointer says whether there is a cache, the optional behind it whether the names have
        // been read.
        if (!filterNames)
            return {{"Alarm", alarmValue(row.secondaryName, readFilterNames(data).value_or(FilterNames{}))}};
        // A read that failed is not kept: the names stay unread and a later row reads them again.
        if (!*filterNames)
            *filterNames = readFilterNames(data);
        // An empty map that was read successfully stays cached; only a failed read leaves the
        // optional empty.
        return {{"Alarm", alarmValue(row.secondaryName, filterNames->value_or(FilterNames{}))}};
    }
    case 18:
    case 19:
    case 21:
        return {{"Script", secondary}};
    case 22:
    case 35:
    case 38:
    case 39:
        return {{"Target", object}};
    case 23: {
        // Where the target's name is kept depends on the remediation: secondaryName for 1,
        // objectName for 3 to 11. For other values the target stays empty and is still exported.
        std::string detail;
        if (row.secondId == 1)
            detail = row.secondaryName;
        else if (row.secondId >= 3 && row.secondId <= 11)
            detail = row.objectName;
        return {{"Remediation", nameAt(remediations, row.secondId, "Unknown")}, {"Target", detail}};
    }
    case 24:
    case 25:
    case 59:
        return {{"Task", object}};
    case 26:
        // secondId 1 gives "Running"; 6 is past the end and gives "Unknown".
        return {{"Task", object}, {"State", nameAt(taskStates, row.secondId, "Unknown")}};
    case 27:
    case 28:
    case 29:
    case 30:
    case 31:
    case 56:
    case 58:
        return {{"Exclusion", object}};
    case 32:
    case 33:
        return {{"Exclusion", object}, {"Rule", secondary}};
    case 34: {
        // Narrowed only when it fits: a wider id must not wrap onto a category.
        const bool fits = row.objectId >= std::numeric_limits<std::int32_t>::min() &&
                          row.objectId <= std::numeric_limits<std::int32_t>::max();
        // An id outside 32 bits is looked up as -1.
        return {{"Setting",
                 std::string(audit_log::settingsCategoryName(fits ? static_cast<std::int32_t>(row.objectId) : -1))}};
    }
    case 36:
    case 37:
        return {{"Tag", note}, {"Object", object}};
    case 40:
        return {{"Cmd", note}, {"Target", object}};
    case 41:
        return {{"Object", object}};
    case 42:
    case 43:
    case 60:
        return {{"Incident", object}};
    case 44:
        return {{"Incident", object}, {"Assignee", note}};
    case 45: {
        const std::string text = row.note.value_or("");
        // Keeps the part before the first comma: "Closed,duplicate" gives "Closed". Without a
        // comma find returns npos and the whole text is kept; an empty part becomes "Unknown".
        return {{"Incident", object}, {"Status", orUnknown(text.substr(0, text.find(',')))}};
    }
    case 46:
    case 47: {
        std::string type;
        // A text that is not a number leaves the type empty, and the entry still goes out with its
        // other details.
        if (std::optional<std::int32_t> number = parseInt32(row.secondaryName))
            type = std::string(audit_log::incidentObjectTypeName(static_cast<std::uint32_t>(*number)));
        return {{"ObjectType", type}, {"ObjectName", note}, {"Incident", object}};
    }
    case 48:
    case 49:
    case 50:
        return {{"Comment", note}, {"Target", object}};
    case 51:
    case 52:
        return {{"Notification", object}, {"Object", secondary}};
    case 53:
        return {{"Notification", object}};
    case 61:
    case 62:
        return {{"Tag", object}};
    case 63:
        return {{"Incident", object}, {"Severity", note}};
    default:
        // Reached by kinds without a case, 0 included; the empty list makes exportTarget skip the
        // row.
        return {};
    }
}

}  // namespace audit_log
