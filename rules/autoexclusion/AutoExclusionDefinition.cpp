/*
 * Translates the values a strategy selected into exclusion conditions and writes them as rule XML.
 * Constant tables map each alarm property to a component, property name and comparison;
 * buildExclusionDefinition runs them against the strategy and keeps the groups that have values,
 * split into process, parent process and operations. isAdvancedDefinition then tells whether the
 * simple form is too narrow for the result, and writeExclusionXml serialises it. Values within a
 * group are alternatives, while the groups of a section must all hold. No state is kept between
 * calls, but the strategy must have completed a successful analysis first.
 */
#include "rules/autoexclusion/AutoExclusionDefinition.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

#include <fmt/format.h>

#include "rules/autoexclusion/AnalysisStrategy.h"

namespace rules
{
namespace
{

// One line of the mapping from alarm property to XML condition. The minimum and fallback matter
// only for rows compared with kAtLeast: the minimum is the lowest bound worth writing, the
// fallback stands in for a value that is not an integer.
struct ConditionRow
{
    AlarmProperty property;
    const char* component;
    const char* propertyName;
    const char* condition;
    std::int64_t minimum = 0;
    std::int64_t fallback = 0;
};

constexpr const char* kAtLeast = "greaterOrEqual";

// The process items in the order they are written: the signature type first. `base` shifts them to
// the parent, client or target copy of the fields.
std::vector<ConditionRow> processRows(int base, bool withUser, const char* module, const char* fileItem,
                                      const char* processInfo)
{
    // Works because the four process blocks of AlarmProperty share one order: base 30 turns
    // isNotCompromised (7) into targetIsNotCompromised (37).
    auto at = [base](AlarmProperty property) { return static_cast<AlarmProperty>(base + static_cast<int>(property)); };
    std::vector<ConditionRow> rows{
        {at(AlarmProperty::signType), module, "SignatureType", kAtLeast, 80, 70},
        {at(AlarmProperty::fileName), fileItem, "FileName", "is"},
        {at(AlarmProperty::filePath), fileItem, "Path", "starts"},
        {at(AlarmProperty::commandLine), processInfo, "CommandLine", "contains"},
        {at(AlarmProperty::signerName), module, "SignerName", "is"},
        {at(AlarmProperty::sha1), module, "Sha1", "is"},
        {at(AlarmProperty::sha256), module, "Sha256", "is"},
        {at(AlarmProperty::isNotCompromised), processInfo, "Compromised", "is"},
    };
    // Uses the property unshifted, since the other blocks have no user field: base 11 plus
    // userName (10) would be 21, which is clientFileName.
    if (withUser)
        rows.push_back({AlarmProperty::userName, processInfo, "ProcessOwner", "is"});
    return rows;
}

// The client's fields start at 21, and their components have names of their own, so they stay
// distinct from the conditions on the process itself.
std::vector<ConditionRow> wmiRows()
{
    auto rows = processRows(static_cast<int>(AlarmProperty::clientFileName), false, "ClientModule", "ClientFileItem",
                            "ClientProcessInfo");
    rows.push_back({AlarmProperty::wmiQuery, "WmiQueryInfo", "Query", "starts"});
    return rows;
}

// A table of its own because the module block has another layout than the process blocks: no
// command line and no compromised flag, but age, popularity and reputation.
std::vector<ConditionRow> loadDllRows()
{
    return {
        {AlarmProperty::moduleSignType, "Module", "SignatureType", kAtLeast, 80, 70},
        {AlarmProperty::moduleFileName, "FileItem", "FileName", "is"},
        {AlarmProperty::moduleFilePath, "FileItem", "Path", "starts"},
        {AlarmProperty::moduleSignerName, "Module", "SignerName", "is"},
        {AlarmProperty::moduleSha1, "Module", "Sha1", "is"},
        {AlarmProperty::moduleSha256, "Module", "Sha256", "is"},
        {AlarmProperty::moduleAge, "Repunet", "Age", kAtLeast, 30, 0},
        {AlarmProperty::modulePopularity, "Repunet", "Popularity", kAtLeast, 4, 1},
        {AlarmProperty::moduleReputation, "Repunet", "Reputation", kAtLeast, 8, 1},
    };
}

// Describes the process being opened, with fields from 30 on. The component names equal those of
// the process section; the enclosing operation element tells the two apart.
std::vector<ConditionRow> openProcessRows()
{
    auto rows =
        processRows(static_cast<int>(AlarmProperty::targetFileName), false, "Module", "FileItem", "ProcessInfo");
    rows.push_back({AlarmProperty::accessRight, "OpenProcess", "AccessRight", "is"});
    return rows;
}

// Accepts a text only if all of it is an integer, so "80", but not "80x" or an empty text. The
// caller then chooses the replacement.
std::optional<std::int64_t> readInteger(const std::string& text)
{
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// The values a condition names; for the compromised state the stored flag is "not compromised".
std::vector<std::string> conditionValues(const AnalysisStrategy& strategy, AlarmProperty property)
{
    std::vector<std::string> values;
    strategy.values(property, values);
    // Turns the flag around to fit the property name: a stored "1" (not compromised) becomes the
    // condition Compromised is "0".
    if (isBooleanProperty(property))
        for (std::string& value : values)
            value = value == "1" ? "0" : "1";
    return values;
}

// Adds one group for each row that has values, in table order. A property the strategy did not
// select yields no values and therefore no condition.
void appendGroups(const AnalysisStrategy& strategy, const std::vector<ConditionRow>& rows,
                  std::vector<ExclusionConditionGroup>& groups)
{
    for (const ConditionRow& row : rows)
    {
        std::vector<std::string> values = conditionValues(strategy, row.property);
        if (values.empty())
            continue;
        // Compares the text, not the pointers. For these rows the values shrink to one lower bound
        // that admits each of them: signature types 90 and 85 become "at least 85".
        if (std::string_view(row.condition) == kAtLeast)
        {
            std::int64_t smallest = 0;
            bool first = true;
            for (const std::string& value : values)
            {
                const std::int64_t number = readInteger(value).value_or(row.fallback);
                smallest = first ? number : std::min(smallest, number);
                first = false;
            }
            // A bound under the minimum is left out altogether. Each fallback in the tables lies
            // below its minimum, so one unreadable value is enough: 90 and an empty text give 70,
            // below 80, and no signature condition is written.
            if (smallest < row.minimum)
                continue;
            values = {std::to_string(smallest)};
        }
        groups.push_back({row.component, row.propertyName, row.condition, std::move(values)});
    }
}

// Works in a single pass over the input, so the ampersands of inserted entities are not escaped
// again. Covering both kinds of quotes as well makes the result fit for attribute values and
// element text alike.
std::string escape(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (char c : text)
    {
        switch (c)
        {
        case '"':
            result += "&quot;";
            break;
        case '&':
            result += "&amp;";
            break;
        case '\'':
            result += "&apos;";
            break;
        case '<':
            result += "&lt;";
            break;
        case '>':
            result += "&gt;";
            break;
        default:
            result += c;
        }
    }
    return result;
}

void writeGroup(std::string& out, const ExclusionConditionGroup& group)
{
    // The OR operator is written only around two or more values; a single condition stands by
    // itself.
    const bool wrap = group.values.size() > 1;
    if (wrap)
        out += R"(<operator type="OR">)";
    for (const std::string& value : group.values)
    {
        // An empty value stands for alarms without that field, so it becomes an isempty test
        // whatever comparison the group uses; an empty "starts" or "contains" would match any
        // text. Component, property and condition are not escaped, as they come from the constant
        // tables.
        if (value.empty())
            fmt::format_to(std::back_inserter(out),
                           R"(<condition component="{}" property="{}" condition="isempty" value=""/>)", group.component,
                           group.property);
        else
            fmt::format_to(std::back_inserter(out),
                           R"(<condition component="{}" property="{}" condition="{}" value="{}"/>)", group.component,
                           group.property, group.condition, escape(value));
    }
    if (wrap)
        out += "</operator>";
}

// Joins the groups with AND, which makes each further property narrow the exclusion. Two file
// names and one path give an AND holding an OR of the names and the path condition.
void writeGroups(std::string& out, const std::vector<ExclusionConditionGroup>& groups)
{
    const bool wrap = groups.size() > 1;
    if (wrap)
        out += R"(<operator type="AND">)";
    for (const auto& group : groups)
        writeGroup(out, group);
    if (wrap)
        out += "</operator>";
}

}  // namespace

// Computer and group ids appear in none of the tables, so they never become conditions;
// AutoExclusionCreator turns them into targets instead.
AutoExclusionDefinition buildExclusionDefinition(const AnalysisStrategy& strategy)
{
    AutoExclusionDefinition definition;
    appendGroups(strategy, processRows(0, true, "Module", "FileItem", "ProcessInfo"), definition.process);
    appendGroups(
        strategy,
        processRows(static_cast<int>(AlarmProperty::parentFileName), false, "Module", "FileItem", "ProcessInfo"),
        definition.parentProcess);
    const std::array<std::pair<const char*, std::vector<ConditionRow>>, 3> operations{{
        {"WmiQuery", wmiRows()},
        {"LoadDLL", loadDllRows()},
        {"OpenProcess", openProcessRows()},
    }};
    for (const auto& [type, rows] : operations)
    {
        ExclusionOperationGroups operation{type, {}};
        appendGroups(strategy, rows, operation.groups);
        // An operation without conditions is dropped, because its mere presence would make the
        // definition advanced and add an empty operation element to the XML.
        if (!operation.groups.empty())
            definition.operations.push_back(std::move(operation));
    }
    return definition;
}

// The simple form is enough for conditions on just one of process and parent. Operations, both
// sections together, or an empty value, which has to be expressed as an isempty test, call for the
// advanced form.
bool isAdvancedDefinition(const AutoExclusionDefinition& definition)
{
    if (!definition.operations.empty() || (!definition.process.empty() && !definition.parentProcess.empty()))
        return true;
    auto hasEmptyValue = [](const std::vector<ExclusionConditionGroup>& groups) {
        return std::any_of(groups.begin(), groups.end(), [](const ExclusionConditionGroup& group) {
            return std::find(group.values.begin(), group.values.end(), std::string()) != group.values.end();
        });
    };
    return hasEmptyValue(definition.process) || hasEmptyValue(definition.parentProcess);
}

// Sections without groups and an empty comment are left out, while name and category are always
// present. The text contains nothing random or time dependent, so equal arguments give equal XML,
// which AutoExclusionCreator hashes to find exclusions it already knows.
std::string writeExclusionXml(const std::string& name, const std::string& comment, const std::string& category,
                              const AutoExclusionDefinition& definition)
{
    std::string out = R"(<?xml version="1.0" encoding="utf-8"?>)";
    out += "<rule><description>";
    fmt::format_to(std::back_inserter(out), "<name>{}</name>", escape(name));
    if (!comment.empty())
        fmt::format_to(std::back_inserter(out), "<explanation>{}</explanation>", escape(comment));
    fmt::format_to(std::back_inserter(out), "<category>{}</category>", escape(category));
    out += "</description><definition>";
    if (!definition.process.empty())
    {
        out += "<process>";
        writeGroups(out, definition.process);
        out += "</process>";
    }
    if (!definition.parentProcess.empty())
    {
        out += "<parentprocess>";
        writeGroups(out, definition.parentProcess);
        out += "</parentprocess>";
    }
    if (!definition.operations.empty())
    {
        out += "<operations>";
        for (const auto& operation : definition.operations)
        {
            fmt::format_to(std::back_inserter(out), R"(<operation type="{}">)", operation.operationType);
            writeGroups(out, operation.groups);
            out += "</operation>";
        }
        out += "</operations>";
    }
    out += "</definition></rule>";
    return out;
}

}  // namespace rules
