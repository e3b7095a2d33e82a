/*
 * Translates the user's part of a JSON grid request into SQL fragments stored in a
 * QueryFilterClauses. The filter tree is walked recursively: leaves become parenthesised
 * conditions, arrays become AND/OR groups, and the root's children are sorted into WHERE or HAVING
 * by the kind of column they test. Grouping, selection and sort orders are handled by separate
 * steps that share the request, the column map and the phase. Resolving a filter, grouping or sort
 * column also sets usage bits on its map entry, so the column map is an output as well. Errors in
 * the filter tree leave as JsonParserError.
 */
#include "web/grid/FrontendFiltersSerializer.h"

#include <array>
#include <cstdint>
#include <iterator>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "common/utils/ITimeSource.h"
#include "db/Connection.h"
#include "web/grid/ColumnInfo.h"
#include "web/grid/FilterLeafValidation.h"
#include "web/grid/GroupingLiteral.h"
#include "web/grid/SelectionClauses.h"

namespace json_generator
{
namespace filters_serializer_detail
{

// Fragments are short; 500 bytes inline keep most of them off the heap.
using SqlBuffer = fmt::memory_buffer;

constexpr const char* kNotInColumnMap = "The frontend id: '{0}' was not found in database column map!";
constexpr const char* kEmptyId = "Empty id name in serializeFrontendField()!";
constexpr const char* kMixedClauses =
    "In the top level filter object, all child objects must be single type:that is all WHERE/or all HAVING "
    "(except top level)";
// Written before LIKE wildcards and named in the ESCAPE clause; both uses take it from here
// because they must agree.
constexpr char kLikeEscape = '@';

// Unscoped so that the values convert to the int the serialize methods return. The kind tells the
// caller which clause a fragment belongs to, and kNoClause tells it that nothing was written.
enum ClauseKind : int
{
    kNoClause = 0,
    kWhereClause = 1,
    kHavingClause = 2,
};

struct OperatorText
{
    std::string_view name;
    std::string_view sql;
};

// Names are upper case because the lookup upper-cases the requested name first. Word operators
// carry their own spaces, since the column before them and the value after them are written
// without any.
constexpr std::array<OperatorText, 10> kOperators{{
    {"EQ", "="},
    {"GT", ">"},
    {"GE", ">="},
    {"LT", "<"},
    {"LE", "<="},
    {"NE", "<>"},
    {"LIKE", " LIKE "},
    {"NOTLIKE", " NOT LIKE "},
    {"IN", " IN "},
    {"NOTIN", " NOT IN "},
}};

// Compiled once, on the first call, because building a std::regex is costly compared with using
// it.
const std::regex& nestedFilterMacro()
{
    static const std::regex pattern(R"(#NESTED\.FILTER\{([\w\.]*)\})");
    return pattern;
}

// From the macro to the end of the expression: the macro stands last, inside the parenthesis that the
// written condition closes.
const std::regex& nestedFilterTail()
{
    // The class [\s\S] is used because a dot does not match line breaks, and an expression may
    // span several lines. The match also swallows the closing parenthesis, which
    // serializeNestedFilter has to write back.
    static const std::regex pattern(R"(#NESTED\.FILTER\{([\w\.]*)\}[\s\S]*$)");
    return pattern;
}

void append(SqlBuffer& out, std::string_view text)
{
    out.append(text.data(), text.data() + text.size());
}

std::string toString(const SqlBuffer& buffer)
{
    return std::string(buffer.data(), buffer.size());
}

// The join state of one top-level combinator (or of a leaf at the root).
struct TopLevelState
{
    // Each clause needs its own flag because they are separate strings. Children of kinds WHERE,
    // HAVING, WHERE under AND give "A AND C" in one and "B" in the other, with no joiner at the
    // start of either.
    bool firstWhere = true;
    bool firstHaving = true;
    // A placeholder that is not written for a leaf at the root: a single fragment needs no joiner.
    std::string combinator = "NONE";
};

// Accepts both words in any letter case. The name later goes into the SQL exactly as the request
// spelled it, so this test is what limits that text to AND or OR.
bool isCombinatorName(std::string_view name)
{
    std::string upper = upperAscii(std::string(name));
    return upper == "AND" || upper == "OR";
}

}  // namespace filters_serializer_detail

// Holds everything behind the public class. Apart from the request pointer, the phase and the DBMS
// type, the collaborators are kept as references or a raw pointer, so they must outlive this
// object.
struct FrontendFiltersSerializer::State
{
    using SqlBuffer = filters_serializer_detail::SqlBuffer;

    State(IReporting& reportingSink, const JGInputFilters& inputs, ColumnsManager& columnMap, SessionPhase sessionPhase,
          dbc::EDbmsType dbmsType, const web::VirtualUsersManager* virtualUsersManager, dbc::Connection& dbConnection,
          const utils::ITimeSource& timeSource)
        : reporting(reportingSink),
          request(inputs.gridRequest()),
          columns(columnMap),
          phase(sessionPhase),
          dbms(dbmsType),
          virtualUsers(virtualUsersManager),
          connection(dbConnection),
          time(timeSource)
    {
    }

    IReporting& reporting;
    // May be null, so every serialize step that takes the clauses tests it before use.
    utils::JsonValuePtr request;
    ColumnsManager& columns;
    SessionPhase phase;
    dbc::EDbmsType dbms;
    const web::VirtualUsersManager* virtualUsers;
    dbc::Connection& connection;
    const utils::ITimeSource& time;

    // The saved (first, combinator) pairs of the enclosing levels. An array pushes one pair on
    // entry and pops it on exit, so the two members below always describe the level being written.
    std::vector<std::pair<bool, std::string>> operatorStack;
    // True while the current level has written nothing yet; the next condition or group then goes
    // without a joiner.
    bool first = true;
    std::string combinator = "NONE";

    // Run at the root of each walk, because an exception thrown inside an array skips the pop and
    // would leave old entries and a wrong joiner for the next walk.
    void clearFilterState()
    {
        operatorStack.clear();
        first = true;
        combinator = "NONE";
    }

    // Throws on an empty or unknown id, so callers can use the reference unchecked. It refers to
    // the map's own entry, which is how usage bits set through it reach the other users of the
    // map. The line is given as 0 because only the id is known here, not its JSON position.
    ColumnsManager::Entry& columnEntry(const std::string& frontendId)
    {
        if (frontendId.empty())
            throw utils::JsonParserError(0, filters_serializer_detail::kEmptyId);
        ColumnsManager::Entry* entry = columns.find(frontendId);
        if (entry == nullptr)
            throw utils::JsonParserError(0, fmt::format(filters_serializer_detail::kNotInColumnMap, frontendId));
        return *entry;
    }

    // Writes the column's name and returns the clause its condition has to go to. Calling it twice
    // for one condition, as serializePlainFilter does, is harmless to the usage bits because they
    // are only OR-ed in.
    int serializeFrontendField(const std::string& frontendId, SqlBuffer& out)
    {
        ColumnsManager::Entry& entry = columnEntry(frontendId);
        if (entry.column.isAggregate)
        {
            // HAVING sees the select list, so an aggregate is named by its result name.
            filters_serializer_detail::append(out, entry.column.columnId.text(phase));
            entry.usage |= column_usage::kHaving;
            return filters_serializer_detail::kHavingClause;
        }
        filters_serializer_detail::append(out, columnReference(entry.column, phase));
        entry.usage |= column_usage::kWhere;
        return filters_serializer_detail::kWhereClause;
    }

    // Only text from the table reaches the output; a name that is not listed throws instead of
    // being copied.
    static void serializeOperator(const std::string& name, SqlBuffer& out)
    {
        const std::string upper = upperAscii(name);
        for (const auto& entry : filters_serializer_detail::kOperators)
            if (entry.name == upper)
            {
                filters_serializer_detail::append(out, entry.sql);
                return;
            }
        throw utils::JsonParserError(0, fmt::format("Unknown {} filter operator!", name));
    }

    // Writes one literal. LIKE changes only strings; a number or boolean is written the same way
    // with or without it.
    void serializeScalarValue(const utils::JsonValue& value, SqlBuffer& out, bool like, FrontendType type)
    {
        // These types are compared as bytes after a hex conversion, so a number has no meaning for
        // them and a wildcard pattern could not be converted.
        const bool binary = type == FrontendType::Uuid || type == FrontendType::Hex;
        if (binary && (!value.isString() || like))
            throw utils::JsonParserError(value.line(),
                                         "Uuid and Hex modifiers can only be used with string values for exact match!");
        auto inserter = std::back_inserter(out);
        switch (value.kind())
        {
        case utils::JsonValue::Int:
            fmt::format_to(inserter, "{}", value.intValue());
            return;
        case utils::JsonValue::UInt:
            // The cast makes the number print as unsigned: a signed result of -1 comes out as
            // 18446744073709551615.
            fmt::format_to(inserter, "{}", static_cast<std::uint64_t>(value.intValue()));
            return;
        case utils::JsonValue::Double:
            fmt::format_to(inserter, "{}", value.doubleValue());
            return;
        case utils::JsonValue::True:
            // The d format prints 1 or 0 where the default would print true or false, words that
            // SQL Server does not accept as literals.
            fmt::format_to(inserter, "{:d}", true);
            return;
        case utils::JsonValue::False:
            fmt::format_to(inserter, "{:d}", false);
            return;
        case utils::JsonValue::String:
            break;
        // A null or an array inside a value list ends up here. A null as the whole filter value
        // does not, because the callers turn it into an IS NULL test first.
        default:
            throw utils::JsonParserError(value.line(), "Not supported type to serialize in sql query");
        }

        const std::string& text = value.text();
        if (like)
        {
            std::string escaped;
            // The two extra characters are the outer percent signs; escapes may still make the
            // string grow.
            escaped.reserve(text.size() + 2);
            escaped.push_back('%');
            for (char c : text)
            {
                // The opening bracket is escaped because SQL Server reads it as the start of a
                // character set, and the escape character because it would otherwise swallow its
                // successor. The text a_b@ becomes %a@_b@@%.
                if (c == '%' || c == '_' || c == '[' || c == filters_serializer_detail::kLikeEscape)
                    escaped.push_back(filters_serializer_detail::kLikeEscape);
                escaped.push_back(c);
            }
            escaped.push_back('%');
            // Quoting comes after escaping, so the connection quotes the finished pattern,
            // including the outer percent signs that must stay wildcards.
            filters_serializer_detail::append(out, connection.quoteString(escaped, '\''));
            fmt::format_to(inserter, " ESCAPE '{}'", filters_serializer_detail::kLikeEscape);
            return;
        }
        std::string quoted = connection.quoteString(text, '\'');
        if (!binary)
        {
            filters_serializer_detail::append(out, quoted);
            return;
        }
        // Both conversions below expect bare hex digits, so the hyphens of the usual UUID notation
        // go. The surrounding quotes are not affected.
        if (type == FrontendType::Uuid)
            std::erase(quoted, '-');
        // Style 2 makes SQL Server read the string as hex digits without a 0x prefix; the other
        // branch uses UNHEX for the same purpose.
        if (dbms == dbc::EDbmsType_MicrosoftSQL)
            fmt::format_to(inserter, "CONVERT(VARBINARY(MAX), {}, 2)", quoted);
        else
            fmt::format_to(inserter, "UNHEX({})", quoted);
    }

    // A JSON array becomes a parenthesised list, [1, 2] giving (1, 2), the form IN and NOT IN
    // take. Each element passes the same type checks as a single value.
    void serializeFilterValue(const utils::JsonValue& value, SqlBuffer& out, bool like, FrontendType type)
    {
        if (!value.isArray())
        {
            serializeScalarValue(value, out, like, type);
            return;
        }
        out.push_back('(');
        bool firstElement = true;
        for (const utils::JsonValuePtr& element : value.asArray().elements())
        {
            if (!firstElement)
                filters_serializer_detail::append(out, ", ");
            firstElement = false;
            serializeScalarValue(*element, out, like, type);
        }
        out.push_back(')');
    }

    // Decides by the column's expression in the current phase, not by the request. Being the first
    // lookup of a condition, it is also where an empty or unknown id throws.
    bool isNestedFilterColumn(const std::string& frontendId)
    {
        const ColumnsManager::Entry& entry = columnEntry(frontendId);
        const std::string expression = entry.column.expression.text(phase);
        return std::regex_search(expression, filters_serializer_detail::nestedFilterMacro());
    }

    // Spells out how NULL rows behave, because a bare comparison with NULL is never true. EQ 5 on
    // c gives "c IS NOT NULL AND c=5", while NE 5 gives "c IS NULL OR c<>5", so rows without a
    // value count as different. The OR relies on the parentheses written by
    // serializeFilterCondition.
    int serializePlainFilter(const FilterDefinition& definition, bool negated, bool like, SqlBuffer& out)
    {
        const int type = serializeFrontendField(definition.frontendId, out);
        // With no value to compare, only the negation of the operator matters: NE gives IS NOT
        // NULL, EQ gives IS NULL.
        if (!definition.value || definition.value->isNull())
        {
            fmt::format_to(std::back_inserter(out), " IS {}NULL", negated ? "NOT " : "");
            return type;
        }
        fmt::format_to(std::back_inserter(out), " IS {} ", negated ? "NULL OR" : "NOT NULL AND");
        // The column is named a second time as the left side of the comparison; its kind is the
        // same as before, so the result is dropped.
        serializeFrontendField(definition.frontendId, out);
        serializeOperator(definition.filterOperator, out);
        serializeFilterValue(*definition.value, out, like, columnEntry(definition.frontendId).column.frontendType);
        return type;
    }

    // Puts the condition inside the column's own subquery. With EQ 'x', the expression "EXISTS
    // (SELECT 1 FROM t WHERE t.id = o.id #NESTED.FILTER{t.name})" ends in "AND t.name IS NOT NULL
    // AND t.name ='x')". With NE it ends in "AND (t.name IS NULL OR t.name <>'x'))".
    int serializeNestedFilter(const FilterDefinition& definition, bool negated, bool like, SqlBuffer& out)
    {
        if (definition.frontendId.empty())
            throw utils::JsonParserError(0, filters_serializer_detail::kEmptyId);
        ColumnsManager::Entry* entry = columns.find(definition.frontendId);
        // A nested filter needs a column that is a pure expression in this phase; one with a
        // table, or without an expression, is reported like an unknown id.
        if (entry == nullptr || entry->column.table.present(phase) || !entry->column.expression.present(phase))
            throw utils::JsonParserError(
                0, fmt::format(filters_serializer_detail::kNotInColumnMap, definition.frontendId));
        const bool isNull = !definition.value || definition.value->isNull();
        // A negated test is an OR: in parentheses, so that it cannot loosen the inner query's own
        // conditions (its correlation with the outer row above all).
        const bool grouped = negated && !isNull;
        // In the replacement, $1 stands for the name inside the macro's braces. The request's
        // value is appended after the replacement and not put into it, since a dollar sign there
        // would be read as a group reference.
        std::string replacement;
        if (isNull)
            replacement = fmt::format("AND $1 IS {}NULL", negated ? "NOT " : "");
        else if (negated)
            replacement = "AND ($1 IS NULL OR $1 ";
        else
            replacement = "AND $1 IS NOT NULL AND $1 ";
        const std::string expression = entry->column.expression.text(phase);
        const std::string result =
            std::regex_replace(expression, filters_serializer_detail::nestedFilterTail(), replacement);
        filters_serializer_detail::append(out, result);
        // An unchanged text means no macro was replaced, so there is no open condition or
        // parenthesis to complete.
        if (result != expression)
        {
            if (!isNull)
            {
                serializeOperator(definition.filterOperator, out);
                serializeFilterValue(*definition.value, out, like, FrontendType::Plain);
            }
            // The order matters: first the parenthesis of the OR group closes, then the one of the
            // subquery that the tail pattern removed.
            if (grouped)
                out.push_back(')');
            out.push_back(')');
        }
        entry->usage |= column_usage::kWhere;
        return filters_serializer_detail::kWhereClause;
    }

    // Writes one leaf as a parenthesised condition, preceded by the enclosing array's combinator
    // unless it is the first at its level. The parentheses keep the AND or OR inside a condition
    // from binding to its neighbours.
    int serializeFilterCondition(const FilterDefinition& definition, SqlBuffer& out)
    {
        if (first)
            first = false;
        else
            fmt::format_to(std::back_inserter(out), " {} ", combinator);
        const std::string& op = definition.filterOperator;
        // Negated operators let rows with NULL through, which decides the shape of the test in
        // both serializers.
        const bool negated = op == "NOTLIKE" || op == "NE";
        const bool like = op == "LIKE" || op == "NOTLIKE";
        out.push_back('(');
        const int type = isNestedFilterColumn(definition.frontendId)
                             ? serializeNestedFilter(definition, negated, like, out)
                             : serializePlainFilter(definition, negated, like, out);
        out.push_back(')');
        return type;
    }

    // Adds a finished child to the clause of its kind, with a joiner if that clause already has
    // content. Other kinds leave both clauses and the flags untouched.
    static void appendToClause(const SqlBuffer& child, int kind, filters_serializer_detail::TopLevelState& top,
                               SqlBuffer& where, SqlBuffer& having)
    {
        bool* firstFlag = nullptr;
        SqlBuffer* clause = nullptr;
        if (kind == filters_serializer_detail::kWhereClause)
        {
            firstFlag = &top.firstWhere;
            clause = &where;
        }
        else if (kind == filters_serializer_detail::kHavingClause)
        {
            firstFlag = &top.firstHaving;
            clause = &having;
        }
        else
        {
            return;
        }
        if (*firstFlag)
            *firstFlag = false;
        else
            fmt::format_to(std::back_inserter(*clause), " {} ", top.combinator);
        clause->append(child.data(), child.data() + child.size());
    }

    // The root is walked with no output: its children are distributed over WHERE and HAVING. Below the
    // root everything is written into the output of the enclosing top-level child.
    int serializeFilterObject(const utils::JsonValuePtr& node, SqlBuffer* output, SqlBuffer& where, SqlBuffer& having,
                              bool root)
    {
        // Steps for every node: check the shape, then treat it as a leaf or as a combinator array.
        // Only the root may pass a null output; it collects its children in buffers of their own.
        if (!node || !node->isObject())
            throw utils::JsonParserError(node ? node->line() : 0, "Filter object must be an json object!");
        const auto& members = node->asObject().members();
        if (members.size() > 1)
            throw utils::JsonParserError(
                node->line(), "We accept filter objects (like AND,OR etc) which consists ONLY of single json key!");
        if (root)
            clearFilterState();
        // An empty object is a valid filter that says nothing, and its kind lets the enclosing
        // array leave it out.
        if (members.empty())
            return filters_serializer_detail::kNoClause;
        const auto& [name, value] = *members.begin();

        // The one member's value decides: anything but an array makes the whole node a leaf, and
        // makeFilterDefinition reads it.
        if (!value || !value->isArray())
        {
            const FilterDefinition definition = makeFilterDefinition(node, columns, virtualUsers, time.now());
            if (!root)
                return serializeFilterCondition(definition, *output);
            SqlBuffer child;
            const int kind = serializeFilterCondition(definition, child);
            // A fresh join state is enough, as a leaf at the root is the only fragment of the
            // statement's filter.
            filters_serializer_detail::TopLevelState top;
            appendToClause(child, kind, top, where, having);
            return kind;
        }

        if (!filters_serializer_detail::isCombinatorName(name))
            throw utils::JsonParserError(0, fmt::format("Not supported operator: '{0}'", name));
        const auto& elements = value->asArray().elements();
        // Empty objects count as elements here, so an array of {} and one real condition passes
        // and yields just that condition.
        if (elements.size() < 2)
            throw utils::JsonParserError(
                value->line(), "Filter object array (like AND, OR etc.) must consists of two or more elements!");
        // Below the root the combinator is written into a buffer of its own: a combinator whose children
        // are all empty writes nothing at all, neither "()" nor a joiner before it.
        const bool firstBefore = first;
        SqlBuffer inner;
        if (!root)
        {
            // The joiner belongs to the enclosing level and must be written before first and
            // combinator are replaced for this array's own children.
            if (first)
                first = false;
            else
                fmt::format_to(std::back_inserter(inner), " {} ", combinator);
            inner.push_back('(');
        }

        // Below the root, first is already false at this point, so the pop tells the parent that
        // something was written. If nothing was, firstBefore takes that back further down.
        operatorStack.emplace_back(first, combinator);
        first = true;
        combinator = name;

        // A top-level OR cannot be split: WHERE and HAVING both apply, so its children would all have
        // to hold. A top-level AND splits over the two clauses without changing its meaning.
        const bool splittable = !root || upperAscii(name) == "AND";
        int result = filters_serializer_detail::kNoClause;
        // Children wait here until all of them have been read, so an error in a later one leaves
        // WHERE and HAVING untouched.
        std::vector<std::pair<SqlBuffer, int>> rootChildren;
        for (const utils::JsonValuePtr& element : elements)
        {
            int kind = filters_serializer_detail::kNoClause;
            if (root)
            {
                SqlBuffer child;
                // Each root child starts without a joiner of its own; appendToClause adds it,
                // because only there is it known whether the child's clause already has content.
                first = true;
                kind = serializeFilterObject(element, &child, where, having, false);
                if (kind != filters_serializer_detail::kNoClause)
                    rootChildren.emplace_back(std::move(child), kind);
            }
            else
            {
                kind = serializeFilterObject(element, &inner, where, having, false);
            }
            if (kind == filters_serializer_detail::kNoClause)
                continue;
            // Kinds may mix only directly under a root AND. An aggregate and a plain condition
            // there go to separate clauses, while the same pair under a root OR, or in any nested
            // array, throws.
            if ((!root || !splittable) && result != filters_serializer_detail::kNoClause && result != kind)
                throw utils::JsonParserError(0, filters_serializer_detail::kMixedClauses);
            result = kind;
        }
        filters_serializer_detail::TopLevelState top;
        top.combinator = name;
        for (const auto& [child, kind] : rootChildren)
            appendToClause(child, kind, top, where, having);

        // Restored before either return, so the parent's next child sees its own combinator again.
        first = operatorStack.back().first;
        combinator = std::move(operatorStack.back().second);
        operatorStack.pop_back();
        if (root)
            return result;
        if (result == filters_serializer_detail::kNoClause)
        {
            // The group and its joiner are dropped with the inner buffer, so the parent's next
            // child must still count as first if this one would have been.
            first = firstBefore;
            return result;
        }
        inner.push_back(')');
        output->append(inner.data(), inner.data() + inner.size());
        return result;
    }

    // The clauses are assigned only after the whole walk has succeeded. The outer parentheses let
    // a fragment be joined to further conditions without a top-level OR reaching beyond it.
    void serializeFilters(QueryFilterClauses& clauses)
    {
        if (!request)
            return;
        utils::JsonValuePtr localFilters = request->asObject().find("localFilters");
        if (!localFilters)
            return;
        utils::JsonValuePtr tree = localFilters->asObject().find("filterTree");
        if (!tree)
            return;
        SqlBuffer where;
        SqlBuffer having;
        serializeFilterObject(tree, nullptr, where, having, true);
        clauses.filtersWhere = where.size() != 0 ? "(" + filters_serializer_detail::toString(where) + ")" : "";
        clauses.filtersHaving = having.size() != 0 ? "(" + filters_serializer_detail::toString(having) + ")" : "";
    }

    // Has two outcomes: without a group value the list is grouped by the column, with one the rows
    // are restricted to that group. Members of the wrong type are logged, but an unknown column
    // name throws.
    void serializeGrouping(QueryFilterClauses& clauses)
    {
        if (!request)
            return;
        utils::JsonValuePtr grouping = request->asObject().find("grouping");
        if (!grouping)
            return;
        const utils::JsonObject& object = grouping->asObject();

        std::string groupColumn;
        utils::JsonValuePtr field = object.find("groupField");
        if (field && field->isString())
        {
            ColumnsManager::Entry& entry = columnEntry(field->text());
            groupColumn = columnReference(entry.column, phase);
            entry.usage |= column_usage::kGroupBy;
        }
        else
        {
            reporting.log(Error, "Wrong type of groupField field in the grouping!");
        }

        std::string groupValue;
        utils::JsonValuePtr valueMember = object.find("groupValue");
        if (valueMember && valueMember->isString())
            groupValue = valueMember->text();
        else
            reporting.log(Error, "Wrong type of groupValue field in the grouping!");

        // The value reaches the statement as one literal of our own making, never as the client's text.
        const std::string literal = groupValue.empty() ? std::string() : groupingLiteral(groupValue, connection);
        // A grouping without a usable column is treated as absent, like its other malformed members.
        if (groupColumn.empty())
            return;
        // An empty, missing or wrongly typed value all arrive here as an empty string and request
        // the groups themselves.
        if (groupValue.empty())
        {
            clauses.requestedGroupBy = groupColumn;
            return;
        }
        // The group "0" also takes in rows whose column is NULL, through "IS NULL OR"; any other
        // value excludes them.
        clauses.groupingCondition = fmt::format(
            "({} {} {} = {})", groupColumn, groupValue == "0" ? "IS NULL OR" : "IS NOT NULL AND", groupColumn, literal);
    }

    // Parses the selected items, builds clauses for them against the column map, and stores the
    // combined condition.
    void serializeSelection(QueryFilterClauses& clauses)
    {
        if (!request)
            return;
        const std::vector<SelectionItem> items = parseSelection(request, reporting);
        const std::vector<SelectionClause> built = buildSelectionClauses(items, columns, phase);
        clauses.selectionCondition = selectionCondition(built);
    }

    // Works in two passes: reading the list, where an error is only logged, and resolving its
    // columns, where an error reaches the caller.
    void serializeSortOrders(QueryFilterClauses& clauses)
    {
        if (!request)
            return;
        const utils::JsonObject& object = request->asObject();
        utils::JsonValuePtr sortOrders = object.find("sortOrders");
        if (!sortOrders)
            return;
        // Only a sort order that cannot be read is dropped; one naming a column the list cannot sort by is
        // the request's fault, and answered as such.
        std::vector<std::pair<std::string, bool>> wanted;
        // The try block ends before the columns are looked up, because columnEntry throws the same
        // exception type and its errors must not be swallowed here.
        try
        {
            for (const utils::JsonValuePtr& item : sortOrders->asArray().elements())
            {
                std::string column;
                bool ascend = true;
                utils::JsonObject::getString(item, "column", column);
                utils::JsonObject::getBool(item, "ascend", ascend);
                wanted.emplace_back(std::move(column), ascend);
            }
        }
        catch (const utils::JsonParserError& error)
        {
            // A malformed sort order is the client's cosmetic wish: the list keeps its own order.
            reporting.log(Debug, "{}. {}", "JSONGenerator error inside of sortOrders!",
                          exceptionTextForLog(error.what()));
            return;
        }
        std::string order;
        // The usage bits are set only once the whole list stands: a dropped order names no column.
        std::vector<ColumnsManager::Entry*> sorted;
        for (const auto& [column, ascend] : wanted)
        {
            ColumnsManager::Entry& entry = columnEntry(column);
            if (entry.column.filterOnly)
                throw utils::JsonParserError(
                    0, fmt::format("The frontend id: '{0}' doesn't work with OrderBy as it's filterOnly!", column));
            fmt::format_to(std::back_inserter(order), "{} {}, ", columnReference(entry.column, phase),
                           ascend ? "ASC" : "DESC");
            sorted.push_back(&entry);
        }
        for (ColumnsManager::Entry* entry : sorted)
            entry->usage |= column_usage::kOrderBy;
        if (!order.empty())
        {
            // Each item ends in a comma and a space, so the last two characters go: "a ASC, b
            // DESC, " becomes "a ASC, b DESC".
            order.resize(order.size() - 2);
            clauses.requestedOrder = std::move(order);
        }
    }
};

// The inputs are read only here, for the request pointer; the other references are kept for the
// object's whole life.
FrontendFiltersSerializer::FrontendFiltersSerializer(IReporting& reporting, const JGInputFilters& inputs,
                                                     ColumnsManager& columns, SessionPhase phase, dbc::EDbmsType dbms,
                                                     const web::VirtualUsersManager* virtualUsers,
                                                     dbc::Connection& connection, const utils::ITimeSource& time)
    : m_state(std::make_unique<State>(reporting, inputs, columns, phase, dbms, virtualUsers, connection, time))
{
}

// Defined here because State is incomplete in the header, and unique_ptr needs the full type to
// delete it.
FrontendFiltersSerializer::~FrontendFiltersSerializer() = default;

// Called directly, this and the three forwarders below do not check the phase; only serializeAll
// does.
void FrontendFiltersSerializer::serializeFilters(QueryFilterClauses& clauses)
{
    m_state->serializeFilters(clauses);
}

void FrontendFiltersSerializer::serializeGrouping(QueryFilterClauses& clauses)
{
    m_state->serializeGrouping(clauses);
}

void FrontendFiltersSerializer::serializeSelection(QueryFilterClauses& clauses)
{
    m_state->serializeSelection(clauses);
}

void FrontendFiltersSerializer::serializeSortOrders(QueryFilterClauses& clauses)
{
    m_state->serializeSortOrders(clauses);
}

// Returns without touching the clauses in other phases. If one step throws, the later ones do not
// run, and what earlier steps stored stays in the clauses.
void FrontendFiltersSerializer::serializeAll(QueryFilterClauses& clauses)
{
    // Columns have texts only in the phases that select or fetch rows; the statement that creates the
    // session table takes none of the request's fragments.
    const SessionPhase phase = m_state->phase;
    if (phase != SessionPhase::SelectIntoSession && phase != SessionPhase::FetchUsingSession &&
        phase != SessionPhase::SelectIntoSessionCount && phase != SessionPhase::ApplyAction)
        return;
    serializeFilters(clauses);
    serializeGrouping(clauses);
    serializeSelection(clauses);
    serializeSortOrders(clauses);
}

}  // namespace json_generator
