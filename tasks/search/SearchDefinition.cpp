/*
 * Reads a search task's JSON text into a SearchDefinition and picks the statement that will update
 * its results. Names are resolved through lookup tables: first the lookup, then the attribute
 * within that lookup, and last the display. The display and lookup together, or a special computer
 * attribute, select the statement. Errors in the text are logged and not thrown, so a definition
 * comes back in either case.
 */
#include "tasks/search/SearchDefinition.h"

#include <array>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "common/errors/Bug.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"

namespace search_task
{
namespace
{

// Each field table has an enumeration of its own; the cast brings them to one return type. The
// number therefore means something only together with its lookup.
template <typename Table>
std::optional<std::int32_t> valueIn(const Table& table, std::string_view name)
{
    if (const auto value = table.valueOf(name))
        return static_cast<std::int32_t>(*value);
    return std::nullopt;
}

}  // namespace

std::optional<Lookup> lookupFromName(std::string_view name)
{
    return lookupNames.valueOf(name);
}

std::optional<std::int32_t> attributeFromName(Lookup lookup, std::string_view name)
{
    // The same name may be looked up in different tables, so the lookup has to be resolved before
    // the attribute.
    switch (lookup)
    {
    case Lookup::Computers:
        return valueIn(computersFieldNames, name);
    case Lookup::Executables:
        return valueIn(executablesFieldNames, name);
    case Lookup::Processes:
        return valueIn(processesFieldNames, name);
    case Lookup::Alarms:
        return valueIn(alarmsFieldNames, name);
    case Lookup::Events:
        return valueIn(eventsFieldNames, name);
    case Lookup::Scripts:
        return valueIn(scriptsFieldNames, name);
    }
    // A lookup is only ever one that lookupFromName found.
    VQ_BUG_IF(true, "a search lookup outside its enumeration");
    return std::nullopt;
}

}  // namespace search_task

namespace tasks
{
namespace
{

using search_task::Lookup;

// Raised for a name outside its enumeration; the parse stops there.
class UnknownName : public std::runtime_error
{
public:
    UnknownName() : std::runtime_error("unknown name") {}
};

// Reads a member that must name a lookup. An unknown name is thrown as UnknownName, which ends the
// parse, so callers get a valid lookup without checking.
Lookup lookupMember(const utils::JsonValuePtr& object, const char* member)
{
    std::string name;
    utils::JsonObject::getString(object, member, name);
    const auto lookup = search_task::lookupFromName(name);
    if (!lookup)
        throw UnknownName();
    return *lookup;
}

// One pair of what is shown and what was searched, with the statement that carries results from
// the second to the first.
struct ResultsRow
{
    Lookup display;
    Lookup lookup;
    ESqlStatement statement;
};

// Each pair appears once, so the order of the rows does not affect the choice. Scripts is the one
// lookup paired with itself; the pairs not listed use the default statement.
const std::array<ResultsRow, 12> kResultsStatements = {{
    {Lookup::Computers, Lookup::Alarms, dbc::sqlStatement<"UPDATE_SEARCH_RESULTS_COMPUTERS_ALARMS">()},
    {Lookup::Computers, Lookup::Events, dbc::sqlStatement<"UPDATE_SEARCH_RESULTS_COMPUTERS_EVENTS">()},
    {Lookup::Computers, Lookup::Executables, dbc::sqlStatement<"UPDATE_SEARCH_RESULTS_COMPUTERS_EXES">()},
    {Lookup::Computers, Lookup::Processes, dbc::sqlStatement<"UPDATE_SEARCH_RESULTS_COMPUTERS_PROCESSES">()},
    {Lookup::Alarms, Lookup::Events, dbc::sqlStatement<"UPDATE_SEARCH_RESULTS_ALARMS_EVENTS">()},
    {Lookup::Alarms, Lookup::Executables, dbc::sqlStatement<"UPDATE_SEARCH_RESULTS_ALARMS_EXES">()},
    {Lookup::Alarms, Lookup::Processes, dbc::sqlStatement<"UPDATE_SEARCH_RESULTS_ALARMS_PROCESSES">()},
    {Lookup::Executables, Lookup::Events, dbc::sqlStatement<"UPDATE_SEARCH_RESULTS_EXECS_EVENTS">()},
    {Lookup::Executables, Lookup::Processes, dbc::sqlStatement<"UPDATE_SEARCH_RESULTS_EXECS_PROCESSES">()},
    {Lookup::Executables, Lookup::Alarms, dbc::sqlStatement<"UPDATE_SEARCH_RESULTS_EXECS_ALARMS">()},
    {Lookup::Processes, Lookup::Alarms, dbc::sqlStatement<"UPDATE_SEARCH_RESULTS_PROCESSES_ALARMS">()},
    {Lookup::Scripts, Lookup::Scripts, dbc::sqlStatement<"UPDATE_SEARCH_RESULTS_SCRIPTS">()},
}};

}  // namespace

// Tries the computer address attributes first, then the pair table, then the default. Alarms shown
// for an Events search give UPDATE_SEARCH_RESULTS_ALARMS_EVENTS, while Processes shown for Events
// has no row and gets the default.
ESqlStatement searchResultsStatement(Lookup display, Lookup lookup, std::int32_t attribute)
{
    // Comes before the table and ignores display: an IP address search uses this statement
    // whatever is shown. The lookup is compared too, because the same attribute number can belong
    // to another lookup's field.
    if (lookup == Lookup::Computers && attribute == static_cast<std::int32_t>(search_task::Computers::IpAddress))
        return dbc::sqlStatement<"UPDATE_SEARCH_RESULTS_COMPUTERS_IP">();
    if (lookup == Lookup::Computers && attribute == static_cast<std::int32_t>(search_task::Computers::MacAddress))
        return dbc::sqlStatement<"UPDATE_SEARCH_RESULTS_COMPUTERS_MAC">();
    for (const ResultsRow& row : kResultsStatements)
        if (row.display == display && row.lookup == lookup)
            return row.statement;
    return dbc::sqlStatement<"UPDATE_SEARCH_TASK_RESULTS_DEFAULT">();
}

SearchDefinition parseSearchTaskDefinition(const std::string& text, IReporting& reporting)
{
    // Filled in step by step. When the parse stops early, the members set so far stay and the
    // others keep their defaults.
    SearchDefinition definition;
    try
    {
        const utils::JsonValuePtr root = utils::JsonValue::parseTextShared(text, true);
        // A simple query takes precedence: when both members are present, complex is not read.
        if (const utils::JsonValuePtr simple = root->asObject().find("simple"))
        {
            definition.lookup = lookupMember(simple, "lookup");
            definition.kind = SearchKind::Basic;
            std::string attributeName;
            utils::JsonObject::getString(simple, "attribute", attributeName);
            // Resolved against the lookup just read, so a field name that belongs only to another
            // lookup is rejected here.
            const auto attribute = search_task::attributeFromName(definition.lookup, attributeName);
            if (!attribute)
                throw UnknownName();
            definition.attribute = *attribute;
            utils::JsonObject::getString(simple, "value", definition.value);
        }
        else if (root->asObject().find("complex"))
        {
            // An advanced query names no lookup or attribute of its own; both are fixed to events,
            // and the value holds the rule text. Shown as computers, it ends up with
            // UPDATE_SEARCH_RESULTS_COMPUTERS_EVENTS.
            definition.kind = SearchKind::Advanced;
            definition.attribute = static_cast<std::int32_t>(search_task::Events::Complex);
            definition.lookup = Lookup::Events;
            utils::JsonObject::getString(root, "complex", definition.value);
        }
        // Read from the root for both kinds of query, and last, so a bad display name leaves the
        // rest of the definition filled but resultsStatement unset by this function.
        const Lookup display = lookupMember(root, "display");
        definition.resultsStatement = searchResultsStatement(display, definition.lookup, definition.attribute);
    }
    catch (const utils::JsonParserError& e)
    {
        reporting.log(Error, "{}", e.describe("Invalid query object!", text));
    }
    catch (const UnknownName&)
    {
        // UnknownName derives from std::runtime_error, so this handler has to stand before the one
        // for std::exception, which would otherwise catch it.
        reporting.log(Error, "Unknown query object! {}", text);
    }
    catch (const std::exception& e)
    {
        // A root that is not an object, for one.
        reporting.log(Error, "Unknown query object! {} ({})", text, e.what());
    }
    return definition;
}

}  // namespace tasks
