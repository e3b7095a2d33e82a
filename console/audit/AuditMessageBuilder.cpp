#include "console/audit/AuditMessageBuilder.h"

#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "console/audit/AuditKind.h"

namespace audit_log
{

namespace
{

struct MessageEntry
{
    std::uint64_t actionResourceId;
    std::uint64_t symbol;
    std::vector<std::string_view> parameters;
};

constexpr std::uint64_t kNone = AuditMessageBuilder::kNoMessage;
// The message the console shows when a parameter the kind's message needs is missing.
constexpr std::uint64_t kMissingParameterSymbol = 0x2611002F;
// The message of a refused action on a resource, for the kinds that have one.
constexpr std::uint64_t kForbiddenResourceSymbol = 0x2611003E;
constexpr std::int32_t kForbidden = 1;
constexpr auto kRemediationQueued = static_cast<std::int32_t>(audit_log::AuditKind::RemediationQueued);
constexpr auto kSettingChanged = static_cast<std::int32_t>(audit_log::AuditKind::SettingChanged);

// Indexed by the audit kind.
const std::vector<MessageEntry>& messageTable()
{
    static const std::vector<MessageEntry> table = {
        {kNone, kNone, {}},                                                          // 0
        {0x071000000000044D, 0x26110002, {"User"}},                                  // 1
        {0x0710000000000535, 0x26110004, {"User"}},                                  // 2
        {0x26110005, 0x26110006, {"Rule"}},                                          // 3
        {0x26110005, 0x26110007, {"Rule"}},                                          // 4
        {0x26110005, 0x26110008, {"Rule"}},                                          // 5
        {0x26110005, 0x26110009, {"Rule"}},                                          // 6
        {0x26110005, 0x2611000A, {"Rule"}},                                          // 7
        {0x26110026, 0x2611001A, {"Hash"}},                                          // 8
        {0x26110026, 0x26110028, {"Hash"}},                                          // 9
        {0x26110026, 0x2611003F, {"Hash"}},                                          // 10
        {0x26110026, 0x26110040, {"Hash"}},                                          // 11
        {0x26110024, 0x2611001E, {"Hash"}},                                          // 12
        {0x26110024, 0x2611001F, {"Hash"}},                                          // 13
        {0x26110024, 0x26110029, {"Hash"}},                                          // 14
        {0x2611000B, 0x2611000D, {"Alarm"}},                                         // 15
        {0x2611000B, 0x2611002A, {"Alarm"}},                                         // 16
        {0x2611000B, 0x26110027, {"Alarm"}},                                         // 17
        {0x2611002B, 0x26110017, {"Script"}},                                        // 18
        {0x2611002B, 0x2611002C, {"Script"}},                                        // 19
        {0x26110024, 0x2611002D, {"Hash"}},                                          // 20
        {0x26110024, 0x2611003C, {"Script"}},                                        // 21
        {0x26110024, 0x2611003D, {"Target"}},                                        // 22
        {0x26110024, 0x2611002E, {"Remediation", "Target"}},                         // 23
        {0x26110038, 0x26110039, {"Task"}},                                          // 24
        {0x26110038, 0x2611003A, {"Task"}},                                          // 25
        {0x26110038, 0x2611003B, {"Task", "State"}},                                 // 26
        {0x26110030, 0x26110031, {"Exclusion"}},                                     // 27
        {0x26110030, 0x26110033, {"Exclusion"}},                                     // 28
        {0x26110030, 0x26110032, {"Exclusion"}},                                     // 29
        {0x26110030, 0x26110034, {"Exclusion"}},                                     // 30
        {0x26110030, 0x26110035, {"Exclusion"}},                                     // 31
        {0x26110030, 0x26110036, {"Exclusion", "Rule"}},                             // 32
        {0x26110030, 0x26110037, {"Exclusion", "Rule"}},                             // 33
        {0x26110020, 0x26110021, {"Setting"}},                                       // 34
        {0x26110024, kNone, {"Target"}},                                             // 35
        {0x26110045, 0x26110046, {"Tag", "Object"}},                                 // 36
        {0x26110045, 0x26110047, {"Tag", "Object"}},                                 // 37
        {0x26110048, 0x26110049, {"Target"}},                                        // 38
        {0x26110048, 0x2611004A, {"Target"}},                                        // 39
        {0x26110048, 0x2611004B, {"Cmd", "Target"}},                                 // 40
        {0x2611004C, 0x2611004C, {"Target"}},                                        // 41
        {0x0710000000000447, 0x26110010, {"Incident"}},                              // 42
        {0x0710000000000449, 0x26110011, {"Incident"}},                              // 43
        {0x0710000000000449, 0x26110052, {"Incident", "Assignee"}},                  // 44
        {0x0710000000000449, 0x26110053, {"Incident", "Status"}},                    // 45
        {0x07100000000004DB, 0x26110054, {"ObjectType", "ObjectName", "Incident"}},  // 46
        {0x071000000000044B, 0x26110059, {"ObjectType", "ObjectName", "Incident"}},  // 47
        {0x07100000000004DB, 0x2611004F, {"Comment", "Object"}},                     // 48
        {0x0710000000000449, 0x26110050, {"Comment", "Object"}},                     // 49
        {0x071000000000044B, 0x26110051, {"Comment", "Object"}},                     // 50
        {0x26110055, 0x26110056, {"Notification", "Object"}},                        // 51
        {0x26110055, 0x26110057, {"Notification", "Object"}},                        // 52
        {0x26110055, 0x26110058, {"Notification"}},                                  // 53
        {0x26110005, 0x2611005A, {"Rule"}},                                          // 54
        {0x26110005, 0x2611005B, {"Rule"}},                                          // 55
        {0x26110030, 0x2611005C, {"Exclusion"}},                                     // 56
        {0x26110005, 0x2611005D, {"Rule"}},                                          // 57
        {0x26110030, 0x2611005E, {"Exclusion"}},                                     // 58
        {0x26110038, 0x2611005F, {"Task"}},                                          // 59
        {0x0710000000000449, 0x26110060, {"Incident"}},                              // 60
        {0x07100000000004DB, 0x26110061, {"Tag"}},                                   // 61
        {0x071000000000044B, 0x26110062, {"Tag"}},                                   // 62
        {0x0710000000000449, 0x26110063, {"Incident", "Severity"}},                  // 63
    };
    return table;
}

// The console reads '$' and '\' in a quoted value as escapes.
std::string escapeValue(std::string_view value)
{
    std::string escaped;
    escaped.reserve(value.size());
    for (char c : value)
    {
        if (c == '$' || c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

const std::string* findParameter(const audit_log::AuditInfo& entry, std::string_view name)
{
    for (const auto& [key, value] : entry.parameters)
        if (key == name)
            return &value;
    return nullptr;
}

}  // namespace

std::pair<std::uint64_t, std::string> AuditMessageBuilder::build(const audit_log::AuditInfo& entry)
{
    const auto& table = messageTable();
    if (entry.action < 0 || static_cast<std::size_t>(entry.action) >= table.size())
        return {kNoMessage, {}};
    const MessageEntry& message = table[static_cast<std::size_t>(entry.action)];
    if (message.actionResourceId == kNoMessage)
        return {kNoMessage, {}};

    std::uint64_t symbol = message.symbol;
    std::string parameters;
    for (std::string_view name : message.parameters)
    {
        const std::string* value = findParameter(entry, name);
        if (value != nullptr && !value->empty())
        {
            parameters += fmt::format(";$${}$$=$$\"{}\"$$", name, escapeValue(*value));
            continue;
        }
        if (entry.result == kForbidden && (entry.action == kRemediationQueued || entry.action == kSettingChanged))
        {
            symbol = kForbiddenResourceSymbol;
            parameters = fmt::format(";$$Resource$$=$$\"{}\"$$",
                                     entry.action == kRemediationQueued ? "Remediations" : "Server Settings");
        }
        else
        {
            symbol = kMissingParameterSymbol;
            parameters.clear();
        }
        break;
    }
    return {message.actionResourceId, fmt::format("ess({}{})", symbol, parameters)};
}

}  // namespace audit_log
