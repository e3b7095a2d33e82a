/*
 * Shared helpers for the post-processors: finding a column in a row, reading a number from a cell,
 * naming a code and quoting the result. A typical path is findItem for the position,
 * leadingInteger for the code, codeName or auditNoteName for the name, and quotedCell for the new
 * cell text. The code tables are built on first use and only read afterwards.
 */
#include "web/grid/postprocessors/PostProcessorSupport.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <utility>

#include "common/vocabulary/audit/ActionHistoryVocabulary.h"

namespace serialization_pp
{

namespace postprocessor_support_detail
{

using CodeTable = std::map<std::int64_t, const char*>;

// The audit codes are the action history's own; their names are those of its vocabulary.
template <typename Table>
CodeTable fromNameTable(const Table& table)
{
    CodeTable codes;
    // Only the pointer is stored, so the name texts must end in a null character and outlive these
    // tables. If a value occurs twice, the first name wins.
    for (const auto& [value, name] : table.rows())
        codes.emplace(static_cast<std::int64_t>(value), name.data());
    return codes;
}

const std::map<std::string, CodeTable, std::less<>>& codeTables()
{
    // The transparent comparator std::less<> lets lookUp search by string_view without building a
    // string.
    static const std::map<std::string, CodeTable, std::less<>> tables = {
        {"ProcessSignType",
         {{90, "Trusted"}, {80, "Valid"}, {70, "None"}, {75, "Adhoc"}, {60, "Invalid"}, {50, "Present"}}},
        {"ModuleStatus", {{0, "OK"}, {1, "Information"}, {2, "Warning"}, {3, "Threat"}}},
        {"ModuleSafe", {{0, "Unsafe"}, {1, "Safe"}}},
        {"AuditOperation", fromNameTable(ah::actionHistoryOperationNames)},
        {"AuditTarget", fromNameTable(::ah::databaseObjectTypeNames)},
        {"AuditStatus", fromNameTable(ah::actionHistoryStatusNames)},
        {"WhiteListType", {{0, "None"}, {1, "Scanner"}, {2, "Repunet"}, {3, "Certificate"}}},
    };
    return tables;
}

// The notes of audit entries, by the entry's operation: remediation actions (60) and task states (80).
const std::map<std::string, CodeTable, std::less<>>& noteTables()
{
    // The keys are compared as text, so the context cell must be exactly "60" or "80"; a quoted or
    // padded cell finds no table.
    static const std::map<std::string, CodeTable, std::less<>> tables = {
        {"60",
         {{2, "BanHashes"},
          {5, "WakeUpCall"},
          {1, "KillProcess"},
          {3, "Reboot"},
          {6, "Scan"},
          {4, "Shutdown"},
          {7, "GenerateProbelogLog"},
          {8, "Isolate"},
          {9, "EndIsolate"},
          {10, "SubmitToSandvault"},
          {11, "Log out"},
          {0, "Unknown"}}},
        {"80",
         {{3, "Completed"}, {2, "Paused"}, {4, "MaxAlarmsReached"}, {0, "Pending"}, {5, "Removed"}, {1, "Running"}}},
    };
    return tables;
}

const char* lookUp(const std::map<std::string, CodeTable, std::less<>>& tables, std::string_view table,
                   std::int64_t code)
{
    const auto found = tables.find(table);
    if (found == tables.end())
        return nullptr;
    const auto name = found->second.find(code);
    return name == found->second.end() ? nullptr : name->second;
}

char upper(char c) noexcept
{
    // The cast is needed because toupper is undefined for negative char values. Bytes are
    // converted one at a time, so multibyte characters get no case folding as a whole.
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

}  // namespace postprocessor_support_detail

std::optional<std::size_t> findItem(const std::vector<SerializedItem>& items, std::string_view name)
{
    for (std::size_t i = 0; i < items.size(); ++i)
    {
        const std::string& candidate = items[i].name;
        // Equal lengths are required first, which lets the loop below index both texts with one
        // counter.
        if (candidate.size() != name.size())
            continue;
        bool equal = true;
        for (std::size_t c = 0; c < name.size() && equal; ++c)
            equal = postprocessor_support_detail::upper(candidate[c]) == postprocessor_support_detail::upper(name[c]);
        if (equal)
            return i;
    }
    return std::nullopt;
}

std::optional<std::int64_t> leadingInteger(std::string_view text)
{
    // strtoll needs a terminating null, which a string_view does not promise, hence the copy.
    const std::string copy(text);
    const char* begin = copy.c_str();
    char* end = nullptr;
    // strtoll sets errno on overflow but does not reset it on success, so an old ERANGE would
    // reject a good number.
    errno = 0;
    const long long value = std::strtoll(begin, &end, 10);
    // "12abc" gives 12; "abc" and an empty text consume nothing and give no value.
    if (end == begin || errno == ERANGE)
        return std::nullopt;
    return static_cast<std::int64_t>(value);
}

const char* codeName(std::string_view table, std::int64_t code)
{
    return postprocessor_support_detail::lookUp(postprocessor_support_detail::codeTables(), table, code);
}

const char* auditNoteName(std::string_view context, std::int64_t code)
{
    return postprocessor_support_detail::lookUp(postprocessor_support_detail::noteTables(), context, code);
}
std::string quotedCell(std::string_view text)
{
    std::string cell("\"");
    for (char c : text)
    {
        // An inner quote is written twice: a"b becomes "a""b".
        if (c == '"')
            cell.push_back('"');
        cell.push_back(c);
    }
    cell.push_back('"');
    return cell;
}

}  // namespace serialization_pp
