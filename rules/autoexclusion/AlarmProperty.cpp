/*
 * Translates between textual field names and alarm properties, and brings property values into a
 * form in which equivalent ones compare equal. Both directions of the name lookup scan one table
 * from the top, so several names can lead to a property while one name is printed for it.
 * Normalization depends on the property: command lines are folded, queries for a process id lose
 * the id, and other values are copied as they are.
 */
#include "rules/autoexclusion/AlarmProperty.h"

#include <array>
#include <regex>
#include <utility>

namespace rules
{
namespace
{

// One accepted spelling of a property. The array's size must match its list: a larger size would
// add entries with an empty name, and an empty input would then find a property.
struct PropertyName
{
    std::string_view name;
    AlarmProperty property;
};

// The first name of a field is the one printed.
constexpr std::array<PropertyName, 54> kNames{{
    {"filename", AlarmProperty::fileName},
    {"processname", AlarmProperty::fileName},
    {"filepath", AlarmProperty::filePath},
    {"processpath", AlarmProperty::filePath},
    {"commandline", AlarmProperty::commandLine},
    {"signername", AlarmProperty::signerName},
    {"signtype", AlarmProperty::signType},
    {"sha1", AlarmProperty::sha1},
    {"sha256", AlarmProperty::sha256},
    {"isnotcompromised", AlarmProperty::isNotCompromised},
    {"computerid", AlarmProperty::computerId},
    {"groupid", AlarmProperty::groupId},
    {"username", AlarmProperty::userName},
    {"parent.filename", AlarmProperty::parentFileName},
    {"parent.processname", AlarmProperty::parentFileName},
    {"parent.filepath", AlarmProperty::parentFilePath},
    {"parent.processpath", AlarmProperty::parentFilePath},
    {"parent.commandline", AlarmProperty::parentCommandLine},
    {"parent.signername", AlarmProperty::parentSignerName},
    {"parent.signtype", AlarmProperty::parentSignType},
    {"parent.sha1", AlarmProperty::parentSha1},
    {"parent.sha256", AlarmProperty::parentSha256},
    {"parent.isnotcompromised", AlarmProperty::parentIsNotCompromised},
    {"wmiquery", AlarmProperty::wmiQuery},
    {"client.filename", AlarmProperty::clientFileName},
    {"client.processname", AlarmProperty::clientFileName},
    {"client.filepath", AlarmProperty::clientFilePath},
    {"client.processpath", AlarmProperty::clientFilePath},
    {"client.commandline", AlarmProperty::clientCommandLine},
    {"client.signername", AlarmProperty::clientSignerName},
    {"client.signtype", AlarmProperty::clientSignType},
    {"client.sha1", AlarmProperty::clientSha1},
    {"client.sha256", AlarmProperty::clientSha256},
    {"client.isnotcompromised", AlarmProperty::clientIsNotCompromised},
    {"accessright", AlarmProperty::accessRight},
    {"target.filename", AlarmProperty::targetFileName},
    {"target.processname", AlarmProperty::targetFileName},
    {"target.filepath", AlarmProperty::targetFilePath},
    {"target.processpath", AlarmProperty::targetFilePath},
    {"target.commandline", AlarmProperty::targetCommandLine},
    {"target.signername", AlarmProperty::targetSignerName},
    {"target.signtype", AlarmProperty::targetSignType},
    {"target.sha1", AlarmProperty::targetSha1},
    {"target.sha256", AlarmProperty::targetSha256},
    {"target.isnotcompromised", AlarmProperty::targetIsNotCompromised},
    {"module.filename", AlarmProperty::moduleFileName},
    {"module.filepath", AlarmProperty::moduleFilePath},
    {"module.signername", AlarmProperty::moduleSignerName},
    {"module.signtype", AlarmProperty::moduleSignType},
    {"module.sha1", AlarmProperty::moduleSha1},
    {"module.sha256", AlarmProperty::moduleSha256},
    {"module.age", AlarmProperty::moduleAge},
    {"module.popularity", AlarmProperty::modulePopularity},
    {"module.reputation", AlarmProperty::moduleReputation},
}};

// A new command line property has to be added here, or its values will be compared with case and
// spacing intact.
bool isCommandLine(AlarmProperty property)
{
    return property == AlarmProperty::commandLine || property == AlarmProperty::parentCommandLine ||
           property == AlarmProperty::clientCommandLine || property == AlarmProperty::targetCommandLine;
}

// Independent of the locale; bytes outside ASCII, such as parts of UTF-8 characters, don't count
// as spaces.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Lower-cases ASCII letters and cuts each run of whitespace to its first character: "A.EXE   /X"
// becomes "a.exe /x". The kept character isn't converted, so a run that starts with a tab still
// differs from one that starts with a space. Runs at either end shrink to one character but aren't
// removed.
std::string normalizeCommandLine(std::string_view value)
{
    std::string result;
    // The result is never longer than the input, so one reservation is enough.
    result.reserve(value.size());
    bool previousSpace = false;
    for (char c : value)
    {
        const bool space = isSpace(c);
        if (space && previousSpace)
            continue;
        previousSpace = space;
        result.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return result;
}

// A query ending in "processid = 42" is cut after "processid"; the number may also stand in
// matching single or double quotes. The pattern is case-sensitive and must cover the entire text,
// so "ProcessId = 42", or a further condition after the number, leaves the query unchanged. Names
// that merely end in "processid" match too.
std::string normalizeWmiQuery(std::string_view value)
{
    // Queries about one process differ only in its id; without it they count together.
    static const std::regex kProcessQuery(R"(^([\s\S]*processid)\s*=\s*(\d+|'\d+'|"\d+")\s*$)");
    std::match_results<std::string_view::const_iterator> match;
    if (std::regex_match(value.begin(), value.end(), match, kProcessQuery))
        return match.str(1);
    return std::string(value);
}

}  // namespace

// The comparison is exact, so names must arrive in lower case; "FileName" gives nullopt, as does
// an empty name.
std::optional<AlarmProperty> findAlarmProperty(std::string_view name)
{
    for (const PropertyName& entry : kNames)
        if (entry.name == name)
            return entry.property;
    return std::nullopt;
}

// Aliases don't survive a round trip: "processname" is read as fileName and printed as "filename".
// The view refers to a string literal and stays valid; a property missing from the table gives an
// empty view.
std::string_view alarmPropertyName(AlarmProperty property)
{
    for (const PropertyName& entry : kNames)
        if (entry.property == property)
            return entry.name;
    return {};
}

bool isBooleanProperty(AlarmProperty property)
{
    return property == AlarmProperty::isNotCompromised || property == AlarmProperty::parentIsNotCompromised ||
           property == AlarmProperty::clientIsNotCompromised || property == AlarmProperty::targetIsNotCompromised;
}

// Repeating the normalization changes nothing, so values that were already normalized can be
// passed in again.
std::string normalizePropertyValue(AlarmProperty property, std::string_view value)
{
    if (isCommandLine(property))
        return normalizeCommandLine(value);
    if (property == AlarmProperty::wmiQuery)
        return normalizeWmiQuery(value);
    return std::string(value);
}

}  // namespace rules
