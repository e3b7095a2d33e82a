/*
 * Reads the query configuration once, at construction, and turns each element of "queryItems" into
 * a definition that get() hands out by name. Elements are loaded in file order, and a query can
 * inherit columns and aliases only from queries loaded before it, so the order in the
 * configuration matters. load() reads the columns, shares joins between columns of the same table,
 * adds the aliases and then reads either session statements or plain ones. An error inside a query
 * is rethrown with the query's name and ends the construction.
 */
#include "web/grid/QueryDefinitionsManager.h"

#include <cstdint>
#include <map>
#include <optional>
#include <regex>
#include <utility>
#include <vector>

#include <boost/algorithm/string/predicate.hpp>
#include <boost/algorithm/string/split.hpp>
#include <boost/algorithm/string/trim.hpp>
#include <fmt/format.h>

#include "common/config/ConfigurationManager.h"
#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/SqlStatementId.h"
#include "web/grid/ColumnInfo.h"
#include "web/grid/JsonGeneratorError.h"
#include "web/grid/LoadTimeMacros.h"
#include "web/grid/QueryTextReader.h"
#include "web/grid/SessionPhase.h"

namespace json_generator
{
namespace query_definitions_detail
{

// Used when a query gives no "sessionTableColumns". The count pattern refers to the id column of
// the session table, so a query that uses that pattern with its own column list needs such a
// column as well.
const char* const kDefaultSessionTableColumns = "ID BIGINT PRIMARY KEY";

// Per phase (select, fetch), the joins text of the first column that named each table text.
using JoinRegistry = std::map<SessionPhase, std::map<std::string, std::string>>;

// Joins and split table names are kept for these two phases; SelectIntoSessionCount gets no entry
// of its own.
constexpr SessionPhase kJoinPhases[] = {SessionPhase::SelectIntoSession, SessionPhase::FetchUsingSession};

// A member that must be present and read as a non-empty statement text.
std::string requiredText(const utils::JsonObject& object, const char* member, bool expand,
                         const QueryTextReader& reader)
{
    // A missing member is reported at the line of the enclosing object and an empty one at the
    // line of the value itself, which is the closest place known in each case.
    const utils::JsonValuePtr value = object.find(member);
    const std::string message = fmt::format("'{0}' property is required", member);
    if (!value)
        throw JsonGeneratorError(message, object.line(), member);
    std::string text = reader.statementText(*value, expand, member);
    if (text.empty())
        throw JsonGeneratorError(message, value->line(), member);
    return text;
}

// A missing and an empty type both mean Plain, while an unknown name is an error. Case is ignored,
// so "uuid" and "Uuid" are the same type.
FrontendType frontendTypeOf(const utils::JsonObject& column, const QueryTextReader& reader)
{
    const utils::JsonValuePtr value = column.find("frontendType");
    if (!value)
        return FrontendType::Plain;
    const std::string text = reader.statementText(*value, false, "frontendType");
    if (text.empty())
        return FrontendType::Plain;
    static const std::pair<const char*, FrontendType> kNames[] = {
        {"Boolean", FrontendType::Boolean},   {"Timestamp", FrontendType::Timestamp},
        {"Json", FrontendType::Json},         {"Uuid", FrontendType::Uuid},
        {"Hex", FrontendType::Hex},           {"SystemUser", FrontendType::SystemUser},
        {"HexInt64", FrontendType::HexInt64},
    };
    for (const auto& [name, type] : kNames)
        if (boost::algorithm::iequals(text, name))
            return type;
    throw JsonGeneratorError(fmt::format("'{}' is not a valid frontendType", text), value->line(), "frontendType");
}

// An absent member gives an empty text and not an error, so callers test the result with any() or
// present().
PhasedText optionalPhasedText(const utils::JsonObject& object, const char* member, bool expand,
                              const QueryTextReader& reader)
{
    const utils::JsonValuePtr value = object.find(member);
    return value ? reader.phasedText(*value, expand, member) : PhasedText{};
}

// The first column naming a table in a phase lends its joins to later columns of that table without any.
void registerJoins(JoinRegistry& registry, const ColumnInfo& column)
{
    // Each phase is registered by itself, so a column can lend its joins for reading the session
    // table and not for filling it.
    for (SessionPhase phase : kJoinPhases)
    {
        if (!column.table.present(phase) || !column.joins.present(phase))
            continue;
        // emplace leaves an existing entry alone, and this makes the first column win. If two
        // columns of table "g" bring different joins, the second keeps its own but does not lend
        // them.
        registry[phase].emplace(column.table.text(phase), column.joins.text(phase));
    }
}

// Runs once all columns are known, so a column can also receive joins from one that stands after
// it in the map.
void shareJoins(const JoinRegistry& registry, ColumnsManager& columns)
{
    for (auto& [key, entry] : columns.entries())
    {
        ColumnInfo& column = entry.column;
        for (const auto& [phase, joinsByTable] : registry)
        {
            // A column with joins of its own keeps them. One without a table has nothing to be
            // matched by.
            if (!column.table.present(phase) || column.joins.present(phase))
                continue;
            const auto found = joinsByTable.find(column.table.text(phase));
            // The text is copied into the column, so the registry can go away after loading.
            if (found != joinsByTable.end())
                *column.joins.part(phase) = found->second;
        }
    }
}

// One own column object; `number` counts the own columns of the query from 1.
ColumnInfo readColumn(const utils::JsonObject& object, int number, const QueryTextReader& reader,
                      JoinRegistry& registry)
{
    // The name and type for the frontend are read from the outer object; the database members may
    // come from a block for the current dialect.
    ColumnInfo column;
    column.frontendId = requiredText(object, "frontendId", false, reader);
    column.frontendType = frontendTypeOf(object, reader);
    column.line = static_cast<std::int64_t>(object.line());

    // The dialect block replaces the outer object as a whole. A database member missing from the
    // block is not looked up outside it, so the block must repeat everything it needs.
    const utils::JsonObject* source = &object;
    if (const utils::JsonValuePtr dialect = object.find(reader.dialectMember()))
        source = &dialect->asObject();

    const PhasedText expression = optionalPhasedText(*source, "dbExpression", true, reader);
    const PhasedText aggregate = optionalPhasedText(*source, "dbAggregate", true, reader);
    const PhasedText columnId = optionalPhasedText(*source, "dbColumnId", true, reader);
    // Any one of the three is enough, in any phase.
    if (!expression.any() && !aggregate.any() && !columnId.any())
        throw JsonGeneratorError("dbColumnId or dbExpression or dbAggregate must be defined", source->line());

    // Only the JSON literal true counts; a string "true" or the number 1 leaves the column
    // selectable.
    const utils::JsonValuePtr filterOnly = source->find("filterOnly");
    column.filterOnly = filterOnly && filterOnly->kind() == utils::JsonValue::True;

    // A plain expression wins over an aggregate. With both given, the aggregate text is dropped
    // and isAggregate stays false, so sessionSelect does not add the column for HAVING.
    if (expression.any())
        column.expression = expression;
    else if (aggregate.any())
    {
        column.expression = aggregate;
        column.isAggregate = true;
    }

    // Without an id, the result name is made from the column's number: the third own column
    // becomes "Expression3", even if the first two have ids.
    if (columnId.any())
    {
        for (SessionPhase phase : kJoinPhases)
        {
            std::string text = columnId.text(phase);
            // A text such as "g.name" is stored as table "g" and column "name". A text that does
            // not split leaves the table unset, and the column then takes no part in sharing
            // joins.
            if (auto split = splitTableColumn(text))
            {
                *column.table.part(phase) = std::move(split->first);
                *column.columnId.part(phase) = std::move(split->second);
            }
            else
                *column.columnId.part(phase) = std::move(text);
        }
    }
    else
        column.columnId.base = fmt::format("Expression{}", number);

    column.joins = optionalPhasedText(*source, "dbJoins", true, reader);
    // Read with expansion off, unlike the joins; registerPrequery expands the text when a
    // statement is built.
    column.prequery = optionalPhasedText(*source, "dbPrequery", false, reader);
    // Needs both the table and the joins, so it comes after they have been read.
    registerJoins(registry, column);
    return column;
}

// The query being loaded is not in the map yet, so it cannot find itself. The returned reference
// is valid only while the map keeps that definition, so callers copy what they need.
const QueryDefinition&
earlierQuery(const std::unordered_map<std::string, std::shared_ptr<const QueryDefinition>>& definitions,
             const utils::JsonValue& nameValue, const char* property)
{
    const std::string name = nameValue.asString();
    const auto found = definitions.find(name);
    if (found == definitions.end())
        throw JsonGeneratorError(fmt::format("No query '{}' defined before.", name), nameValue.line(), property);
    return *found->second;
}

void readAliases(const utils::JsonObject& item, QueryDefinition& definition,
                 const std::unordered_map<std::string, std::shared_ptr<const QueryDefinition>>& definitions,
                 const QueryTextReader& reader)
{
    const utils::JsonValuePtr aliases = item.find("userAliases");
    if (!aliases)
        return;
    // Leaving the member out is fine, but an empty array is an error and not the same as none.
    if (!aliases->isArray() || aliases->asArray().elements().empty())
        throw JsonGeneratorError(fmt::format("'{0}' must be non empty array!", "userAliases"), aliases->line(),
                                 "userAliases");
    for (const utils::JsonValuePtr& element : aliases->asArray().elements())
    {
        const utils::JsonObject& alias = element->asObject();
        // An inherited alias takes over the text as the earlier query stored it, without reading
        // it again.
        if (const utils::JsonValuePtr from = alias.find("aliasInheritedFrom"))
        {
            const QueryDefinition& earlier = earlierQuery(definitions, *from, "aliasInheritedFrom");
            const std::string name = utils::JsonObject::get(element, "aliasName")->asString();
            const auto found = earlier.userAliases.find(name);
            if (found == earlier.userAliases.end())
                throw JsonGeneratorError(fmt::format("No alias '{}' defined in query '{}'.", name, earlier.name),
                                         alias.line(), "aliasName");
            // Replaces an alias of the same name, including one that came along with inherited
            // columns, because load() merges those before calling this function.
            definition.userAliases.insert_or_assign(name, found->second);
            continue;
        }
        std::string name = requiredText(alias, "aliasName", false, reader);
        std::string text = requiredText(alias, "aliasString", true, reader);
        definition.userAliases.insert_or_assign(std::move(name), std::move(text));
    }
}

// Paging by maximum id needs the table and the column of the id.
void settleMainColumn(const utils::JsonObject& item, bool hasOwnSessionColumns, QueryDefinition& definition)
{
    // The column comes from "mainColumnId" if that is given, and otherwise from the statement that
    // fills the session table.
    const utils::JsonValuePtr mainColumnId = item.find("mainColumnId");
    if (mainColumnId)
    {
        if (!mainColumnId->isString())
            throw JsonGeneratorError(fmt::format("'{}' must be a string!", "mainColumnId"));
        const std::string& text = mainColumnId->text();
        // An empty string is the way to opt out: mainColumn stays unset and nothing is derived
        // from the statement.
        if (text.empty())
            return;
        auto split = splitTableColumn(text);
        if (!split)
            throw JsonGeneratorError(fmt::format("'{}' has wrong format", "mainColumnId"));
        definition.mainColumn = std::move(*split);
        return;
    }
    // With its own session columns a query has to name the main column, since it is no longer
    // derived from the select pattern.
    if (hasOwnSessionColumns)
        throw JsonGeneratorError(
            fmt::format("{} must be defined when {} is used", "mainColumnId", "sessionTableColumns"));
    // From "#SESSION.SELECT{o.id} FROM orders o" the group takes "o.id". The whole text must
    // match: it starts with the pattern, has no nested braces and has something after the closing
    // one. A dot does not match a line break, so the rest must be on one line.
    static const std::regex kSessionSelect(R"(^#SESSION.SELECT\{([^{}]+)\}.+$)");
    std::smatch match;
    // Only the last statement is examined, so earlier ones may prepare data in any form.
    const std::string& last = definition.selectIntoSession.back().text;
    if (!std::regex_match(last, match, kSessionSelect))
        throw JsonGeneratorError("#SESSION.SELECT has wrong format");
    auto split = splitTableColumn(match.str(1));
    if (!split)
        throw JsonGeneratorError(fmt::format("'{}' has wrong format", "mainColumnId"));
    definition.mainColumn = std::move(*split);
}

void readSessionStatements(const utils::JsonObject& item, const utils::JsonValue& selectIntoSession,
                           QueryDefinition& definition, const dbc::ISqlStatementsHandler& catalogue,
                           const QueryTextReader& reader)
{
    // Stored first, because settleMainColumn at the end may read the last of these statements.
    definition.selectIntoSession = reader.statementList(selectIntoSession, "selectIntoSession");
    const utils::JsonValuePtr fetch = item.find("fetchUsingSession");
    if (!fetch)
        throw JsonGeneratorError(fmt::format("'{0}' element is required", "fetchUsingSession"), item.line(),
                                 "fetchUsingSession");
    definition.fetch = reader.statementList(*fetch, "fetchUsingSession");
    // Optional; without it the list stays empty.
    if (const utils::JsonValuePtr applyAction = item.find("applyAction"))
        definition.applyAction = reader.statementList(*applyAction, "applyAction");

    std::string sessionColumns = kDefaultSessionTableColumns;
    const utils::JsonValuePtr ownColumns = item.find("sessionTableColumns");
    if (ownColumns)
    {
        sessionColumns = reader.statementText(*ownColumns, true, "sessionTableColumns");
        if (sessionColumns.empty())
            throw JsonGeneratorError("Statement can't be empty", ownColumns->line(), "sessionTableColumns");
        // Set only for columns given in the configuration. With the default columns the line stays
        // 0, as there is no element to point to.
        definition.sessionTableCreateLine = static_cast<std::int64_t>(ownColumns->line());
    }
    // The pattern comes from the catalogue at run time, so fmt cannot check it while compiling. It
    // receives the table name first and the column list second, and a catalogue text has to keep
    // to that order.
    definition.sessionTableCreate =
        fmt::format(fmt::runtime(catalogue.getStatement(dbc::sqlStatement<"CREATE_TEMPORARY_TABLE">()).text),
                    sessionTableName(catalogue), sessionColumns);
    settleMainColumn(item, ownColumns != nullptr, definition);
}

}  // namespace query_definitions_detail

// Throws if the configuration cannot be loaded, so a manager that exists has read every query.
QueryDefinitionsManager::QueryDefinitionsManager(IReporting& reporting,
                                                 const utils::ConfigurationManager& configuration,
                                                 std::string_view fileText, const dbc::ISqlStatementsHandler& catalogue)
    : m_reporting(reporting)
{
    // A comma-separated list. Spaces around the names are cut, so "orders, users" turns debugging
    // on for both queries.
    if (const auto debugNames = configuration.findStringAtPath("Server.QueriesDebug"))
    {
        std::vector<std::string> names;
        boost::algorithm::split(names, *debugNames, [](char c) { return c == ','; });
        for (std::string& name : names)
            m_debugNames.insert(boost::algorithm::trim_copy(name));
    }
    // The current value is passed as the fallback and remains if the setting is absent. It must be
    // settled before the loop, because load() copies it into each definition.
    m_maxExecutionHintTime =
        configuration.getDurationAtPath("Server.MaxQueryExecutionHintTime", m_maxExecutionHintTime);

    try
    {
        utils::JsonValuePtr root;
        utils::JsonValue::parseTextInto(root, fileText, true);
        if (!root)
            throw JsonGeneratorError("Root element not defined!");
        if (!root->isObject())
            throw JsonGeneratorError("Json generator root must be Json object", root->line());
        const utils::JsonValuePtr items = root->asObject().find("queryItems");
        if (!items)
            throw JsonGeneratorError("Json generator root must be array consisting of queries elements");
        // The name "all" stands for every query, so a query that is itself called "all" cannot be
        // debugged alone.
        const bool debugAll = m_debugNames.contains("all");
        for (const utils::JsonValuePtr& element : items->asArray().elements())
        {
            std::shared_ptr<QueryDefinition> definition = load(element->asObject(), catalogue);
            if (debugAll)
                definition->debug = true;
            // The key is still valid here, since std::move is only a cast and the pointer is taken
            // inside the call. A later query with the same name replaces the earlier one, while
            // queries that already inherited from that one keep their copies.
            m_definitions.insert_or_assign(definition->name, std::move(definition));
        }
    }
    catch (const utils::JsonParserError& e)
    {
        // The parser's details go to the log and the exception carries only a short message. A
        // JsonGeneratorError thrown in the block is not caught here and passes on unchanged.
        m_reporting.error("{}", e.describe("loading JSONGenerator config", {}));
        throw JsonGeneratorError("JSONGenerator config file is not valid JSON");
    }
}

std::shared_ptr<QueryDefinition> QueryDefinitionsManager::load(const utils::JsonObject& item,
                                                               const dbc::ISqlStatementsHandler& catalogue)
{
    namespace detail = query_definitions_detail;
    const QueryTextReader reader(catalogue);
    // Read outside the try block, because the handler below needs the name for its message.
    const std::string name = detail::requiredText(item, "name", false, reader);
    try
    {
        const utils::JsonValuePtr columnMap = item.find("columnMap");
        if (!columnMap)
            throw JsonGeneratorError(fmt::format("'{0}' is required.", "columnMap"), item.line(), "columnMap");
        if (!columnMap->isArray() || columnMap->asArray().elements().empty())
            throw JsonGeneratorError(fmt::format("'{0}' must be non empty array!", "columnMap"), columnMap->line(),
                                     "columnMap");

        auto definition = std::make_shared<QueryDefinition>();
        definition->name = name;
        definition->debug = m_debugNames.contains(name);
        definition->columns = ColumnsManager(static_cast<std::int64_t>(columnMap->line()));
        definition->maxExecutionHintTime = m_maxExecutionHintTime;

        // Belongs to this one query, so joins are not shared between queries unless columns are
        // inherited.
        detail::JoinRegistry joins;
        // Inherited columns are not counted, so adding an inherited map does not change the
        // generated "Expression" names of the query's own columns.
        int ownColumns = 0;
        for (const utils::JsonValuePtr& element : columnMap->asArray().elements())
        {
            const utils::JsonObject& object = element->asObject();
            // An element is either a reference to an earlier query's columns or a column of its
            // own. With this member present, only "prefix" is read besides it.
            if (const utils::JsonValuePtr from = object.find("mapInheritedFrom"))
            {
                const QueryDefinition& earlier = detail::earlierQuery(m_definitions, *from, "mapInheritedFrom");
                std::optional<std::string> prefix;
                if (const utils::JsonValuePtr prefixValue = object.find("prefix"))
                    prefix = prefixValue->asString();
                for (const auto& [key, entry] : earlier.columns.entries())
                {
                    // The copy is changed and the earlier definition is not. With prefix "Parent",
                    // the column "Owner" becomes "ParentOwner"; table, joins and expressions stay
                    // the same.
                    ColumnInfo copy = entry.column;
                    if (prefix)
                        copy.frontendId = *prefix + copy.frontendId;
                    // Inherited columns lend their joins too, so an own column that names the same
                    // table need not repeat them.
                    detail::registerJoins(joins, entry.column);
                    definition->columns.insertOrReplace(copy);
                }
                // The aliases come along without the prefix. Among several inherited maps, the
                // last one to define a name wins.
                for (const auto& [aliasName, aliasText] : earlier.userAliases)
                    definition->userAliases.insert_or_assign(aliasName, aliasText);
                continue;
            }
            // The count goes up before it is passed, so numbering starts at 1.
            definition->columns.insertOrReplace(detail::readColumn(object, ++ownColumns, reader, joins));
        }
        // Has to wait for the end of the loop, when the registry holds the joins of all columns.
        detail::shareJoins(joins, definition->columns);
        detail::readAliases(item, *definition, m_definitions, reader);

        // "selectIntoSession" decides the kind of query. When it is present, "statements" is not
        // looked at.
        if (const utils::JsonValuePtr selectIntoSession = item.find("selectIntoSession"))
            detail::readSessionStatements(item, *selectIntoSession, *definition, catalogue, reader);
        else
        {
            const utils::JsonValuePtr statements = item.find("statements");
            if (!statements)
                throw JsonGeneratorError("'statements' or 'selectIntoSession' element is required", item.line(),
                                         "statements");
            // A plain query keeps its statements in the same field as a session query's fetch
            // statements, and its selectIntoSession list stays empty.
            definition->fetch = reader.statementList(*statements, "statements");
        }
        return definition;
    }
    catch (const JsonGeneratorError& e)
    {
        // Adds the query's name to the message and keeps the line and property of the first error,
        // so the place in the configuration is not lost.
        throw JsonGeneratorError(fmt::format("Can't parse '{}' defintion: {}", name, e.what()), e.line(), e.property());
    }
}

// Returns null for an unknown name. The caller shares ownership, so the definition stays valid for
// as long as the pointer is held.
std::shared_ptr<const QueryDefinition> QueryDefinitionsManager::get(const std::string& name) const
{
    const auto found = m_definitions.find(name);
    return found == m_definitions.end() ? nullptr : found->second;
}

}  // namespace json_generator
