/*
 * Turns one query template into SQL statements by replacing '$' aliases and '#' patterns with text
 * drawn from the request, the user and the columns in use. The constructor registers the patterns
 * and has the request's filters serialized into clauses; build then expands the template twice,
 * squeezes its white space, splits it into statements and appends them to the previous result. The
 * pattern handlers and expand share one State: a handler may call expand on its own argument, set
 * flags that later handlers read, or add prequeries to the result. Expansion runs from left to
 * right, so the order of the patterns in a template matters.
 */
#include "web/grid/QueryBuilder.h"

#include <algorithm>
#include <functional>
#include <string_view>

#include <boost/regex.hpp>
#include <fmt/format.h>

#include "common/reporting/IReporting.h"
#include "db/Connection.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "web/grid/FrontendFiltersSerializer.h"
#include "web/grid/JsonGeneratorError.h"
#include "web/grid/QueryBuilderState.h"
#include "web/grid/SqlTextSplit.h"

namespace json_generator
{
namespace query_builder_detail
{

// An alias is '$' and an upper-case name; lower-case names are left alone, as SQL may use '$' itself.
const boost::regex& aliasPattern()
{
    // fmt puts '$' in place of {0}, which gives (\$[A-Z_][A-Z0-9_]*). The match is greedy, so $AB
    // is looked up as AB and never as A followed by a stray B.
    static const boost::regex pattern(fmt::format(R"((\{0}[A-Z_][A-Z0-9_]*))", '$'), boost::regex::perl);
    return pattern;
}

bool isMacroNameCharacter(char c) noexcept
{
    // Digits and lower-case letters end a name. '#' belongs to it, so two patterns written without
    // a gap, such as #JOINS#GROUPING, are read as one name.
    return (c >= 'A' && c <= 'Z') || c == '.' || c == '#' || c == '_';
}

bool endsMacroWithoutArgument(char c) noexcept
{
    // A name before any other character, as in #A1, is no macro and stays as text. The end of the
    // text also ends a macro; expand tests for that itself.
    return c == ' ' || c == ',' || c == ')' || c == '(';
}

bool isSqlWhiteSpace(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Every run of two or more white-space characters outside quoted texts becomes its first character; a
// request's value keeps its spaces.
std::string squeezeWhiteSpace(const std::string& text, bool backslashEscapes)
{
    std::string squeezed;
    squeezed.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size())
    {
        if (text[i] == '\'' || text[i] == '"')
        {
            // The quoted text is copied whole. The loop relies on the returned end lying beyond i,
            // or it would not advance.
            const std::size_t end = skipSqlQuoted(text, i, backslashEscapes);
            squeezed.append(text, i, end - i);
            i = end;
            continue;
        }
        // Compares with the previous character of the input, not of the output, so a run of three
        // spaces shrinks to one and a run that starts with a newline keeps the newline.
        if (!(i > 0 && isSqlWhiteSpace(text[i]) && isSqlWhiteSpace(text[i - 1])))
            squeezed.push_back(text[i]);
        ++i;
    }
    return squeezed;
}

std::string undefinedPatternMessage(const std::string& name, const auto& patterns)
{
    std::string available;
    for (const auto& [registered, handler] : patterns)
    {
        if (!available.empty())
            available += ", ";
        available += '#';
        available += registered;
    }
    return fmt::format(
        "Pattern {0} is referenced in queries.cfg but it is not defined. The available patterns and keywords are: {1}",
        name, available);
}

std::uint64_t lineOf(std::optional<std::int64_t> sourceLine)
{
    // Zero stands for "no line known"; build looks for it and puts the template's line in its
    // place.
    return static_cast<std::uint64_t>(sourceLine.value_or(0));
}

}  // namespace query_builder_detail

void QueryBuilder::State::registerBuiltInPatterns()
{
    using Member = std::string (State::*)(const std::string&);

    struct BuiltInPattern
    {
        const char* name;
        Member handler;
    };

    // The built-in patterns in registration order.
    static const BuiltInPattern kBuiltInPatterns[] = {
        {"GROUP.ID", &State::groupId},
        {"LANGUAGE.ID", &State::languageIdText},
        {"USERS_ACTIONS_MASK", &State::usersActionsMask},
        {"SUBGROUPS.JOIN", &State::subgroupsJoin},
        {"REQUESTED.COLUMNS", &State::requestedColumns},
        {"COUNT.COLUMN", &State::countColumn},
        {"JOINS", &State::joins},
        {"APPEND_IF_TRUE", &State::appendIfTrue},
        {"APPEND_IF_FALSE", &State::appendIfFalse},
        {"GROUPING", &State::grouping},
        {"SELECTION", &State::selection},
        {"WHERE", &State::where},
        {"FILTERS.WHERE", &State::filtersWhere},
        {"HAVING", &State::having},
        {"FILTERS.HAVING", &State::filtersHaving},
        {"GROUPBY", &State::groupBy},
        {"REQUESTED.GROUPBY", &State::requestedGroupBy},
        {"ORDERBY", &State::orderBy},
        {"ORDERBY.DEFAULT", &State::orderByDefault},
        {"REQUESTED.ORDER", &State::requestedOrder},
        {"SESSION.SELECT", &State::sessionSelect},
        {"SESSION.FETCH", &State::sessionFetch},
        {"SESSION.IDS", &State::sessionIds},
        {"CURRENT.USER.UUID", &State::currentUserUuid},
        {"MAX.EXECUTION.TIME.HINT", &State::maxExecutionTimeHint},
        {"FORCE.INDEX", &State::forceIndex},
        {"ACCESSIBLE.GROUPS.JOIN", &State::accessibleGroupsJoin},
        {"VIEWABLE.OBJECTS", &State::viewableObjects},
        {"NOT.REMOVED.GROUPS.JOIN", &State::notRemovedGroupsJoin},
        {"REMOVED_GROUPS_MASK", &State::removedGroupsMaskText},
    };

    // The handlers are bound to this State's address, so the State must stay where it was created;
    // the builder holds it through a pointer.
    for (const BuiltInPattern& pattern : kBuiltInPatterns)
        patterns.emplace(pattern.name, std::bind_front(pattern.handler, this));
}

void QueryBuilder::State::registerUserPattern(const std::string& name, std::string value)
{
    // Refuses a request parameter that repeats an earlier one or bears a built-in name, so a
    // request cannot change what a built-in pattern means. This needs the built-in patterns to be
    // registered first.
    if (patterns.contains(name))
        throw JsonGeneratorError(fmt::format("Pattern {} already defined", name));
    patterns.emplace(name, [value = std::move(value)](const std::string&) { return value; });
}

std::string QueryBuilder::State::timeLimitHint() const
{
    return catalogue.formatStatement(dbc::sqlStatement<"MAX_EXECUTION_TIME_HINT">(), maxExecutionMilliseconds).text;
}

std::string QueryBuilder::State::tempTableName(const std::string& name) const
{
    return catalogue.formatStatement(dbc::sqlStatement<"TEMP_TABLE">(), dbc::SqlFragment(name)).text;
}

// Copies the text piece by piece and swaps each alias for its configured text. That text is not
// searched again in this call, and quotes inside it do not count towards insideLiteral, which
// follows the input alone.
std::string QueryBuilder::State::replaceAliases(const std::string& text, std::optional<std::int64_t> sourceLine)
{
    std::string replaced;
    replaced.reserve(text.size());
    std::size_t copied = 0;
    bool insideLiteral = false;
    const char* begin = text.data();
    for (boost::cregex_iterator match(begin, begin + text.size(), query_builder_detail::aliasPattern()), last;
         match != last; ++match)
    {
        const auto position = static_cast<std::size_t>(match->position());
        const auto length = static_cast<std::size_t>(match->length());
        // An alias-like word inside a string literal is data, not an alias. The text before it is tested
        // piece by piece: a name holds no quote and no backslash, so the pieces' open literals add up, and
        // a request value full of '$' costs one pass, not one pass per '$'.
        if (connection.hasOpenLiteral(std::string_view(text).substr(copied, position - copied)))
            insideLiteral = !insideLiteral;
        replaced.append(text, copied, position - copied);
        // For "a $X b" the match has position 2 and length 2: "a " is copied first, and the next
        // piece starts at 4.
        copied = position + length;
        if (insideLiteral)
        {
            replaced.append(text, position, length);
            continue;
        }
        const std::string name = text.substr(position + 1, length - 1);
        const auto found = aliases.find(name);
        // An unknown alias stops the build, so that it does not reach the database as a literal
        // '$' name.
        if (found == aliases.end())
            throw JsonGeneratorError(fmt::format("Alias: {0} has not been defined in config!", name),
                                     query_builder_detail::lineOf(sourceLine));
        replaced += found->second;
    }
    replaced.append(text, copied, std::string::npos);
    return replaced;
}

// Makes one pass over the text. Aliases go first, so an alias may itself contain macros or supply
// part of a macro's argument. Handlers receive their argument unexpanded and call back into this
// method for the parts they want expanded.
std::string QueryBuilder::State::expand(const std::string& input, std::optional<std::int64_t> sourceLine)
{
    std::string text = replaceAliases(input, sourceLine);
    std::size_t searchFrom = 0;
    bool insideLiteral = false;
    while (true)
    {
        const std::size_t hash = text.find('#', searchFrom);
        if (hash == std::string::npos)
            return text;
        // Only the stretch since the last stop is tested, and each open literal flips the state.
        // The stretches skipped at the end of the loop are expansions, whose own quotes are
        // therefore not counted.
        if (connection.hasOpenLiteral(std::string_view(text).substr(searchFrom, hash - searchFrom)))
            insideLiteral = !insideLiteral;
        if (insideLiteral)
        {
            searchFrom = hash + 1;
            continue;
        }

        std::size_t nameEnd = hash + 1;
        while (nameEnd < text.size() && query_builder_detail::isMacroNameCharacter(text[nameEnd]))
            ++nameEnd;
        const std::string name = text.substr(hash + 1, nameEnd - hash - 1);

        std::string argument;
        std::size_t macroEnd = nameEnd;
        if (nameEnd < text.size() && text[nameEnd] == '{')
        {
            // Nested braces are counted so that an argument may hold macros with arguments of
            // their own. Braces inside quotes count as well.
            int depth = 1;
            std::size_t i = nameEnd + 1;
            for (; i < text.size() && depth > 0; ++i)
            {
                if (text[i] == '{')
                    ++depth;
                else if (text[i] == '}')
                    --depth;
            }
            // A text cut short must not lose a pattern silently: an access restriction could go with it.
            if (depth != 0)
                throw JsonGeneratorError(fmt::format("Macro with name: {} is not properly enclosed", name),
                                         query_builder_detail::lineOf(sourceLine));
            // i is one past the closing brace. In #WHERE{a=1} at position 0, nameEnd is 6 and i is
            // 11, so the argument starts at 7, has 11 - 6 - 2 = 3 characters and reads "a=1".
            argument = text.substr(nameEnd + 1, i - nameEnd - 2);
            macroEnd = i;
        }
        else if (nameEnd < text.size() && !query_builder_detail::endsMacroWithoutArgument(text[nameEnd]))
        {
            searchFrom = nameEnd;
            continue;
        }

        // These two depend on the columns every other pattern marks; they expand in the second pass.
        if (firstPass && (name == "SESSION.SELECT" || name == "JOINS"))
        {
            // Steps over the '#' only, not the whole macro, so patterns inside the argument of a
            // postponed macro still expand, and mark their columns, in the first pass.
            searchFrom = hash + 1;
            continue;
        }

        const auto pattern = patterns.find(name);
        if (pattern == patterns.end())
            throw JsonGeneratorError(query_builder_detail::undefinedPatternMessage(name, patterns),
                                     query_builder_detail::lineOf(sourceLine));
        // The handler may expand texts of its own; copy it so that nothing it registers moves it.
        const Handler handler = pattern->second;
        // Handlers run in text order and some leave flags for later ones: NOT.REMOVED.GROUPS.JOIN
        // adds a condition to a WHERE after it, and ORDERBY decides whether an ORDERBY.DEFAULT
        // after it writes anything.
        const std::string expansion = handler(argument);
        text.replace(hash, macroEnd - hash, expansion);
        // Continues behind the inserted text, so an expansion that contains its own pattern name
        // cannot loop. With hash at 7 and an expansion of 3 characters, the search goes on at 10.
        searchFrom = hash + expansion.size();
    }
}

bool QueryBuilder::State::anyUsedColumnHasJoins() const
{
    // A column counts when it has a usage bit and either its base join or the join part of the
    // current phase is filled.
    for (const auto& [key, entry] : columns.entries())
        if (entry.usage != 0 && entry.column.joins.present(phase))
            return true;
    return false;
}

QueryBuilderResult QueryBuilder::State::build(const std::string& templateText, std::int64_t sourceLine,
                                              QueryBuilderResult previous)
{
    // The earlier result must be in place before expansion starts, because handlers insert their
    // prequeries straight into it.
    result = std::move(previous);
    result.sourceLine = sourceLine;
    firstPass = true;
    std::string text;
    try
    {
        text = expand(templateText, sourceLine);
        firstPass = false;
        // Reads the whole output of the first pass again: the postponed patterns expand now that
        // the columns are marked, and so do aliases and patterns that first-pass expansions
        // brought in outside literals.
        text = expand(text, sourceLine);
    }
    catch (const JsonGeneratorError& error)
    {
        // Pattern arguments expand without a line of their own: the template's line points at the fault.
        if (error.line() != 0)
            throw;
        throw JsonGeneratorError(error.what(), static_cast<std::uint64_t>(sourceLine), error.property());
    }

    // MySQL reads a backslash in a literal as an escape and SQL Server does not: 'C:\' is complete
    // on SQL Server, while on MySQL the literal would still be open. A wrong value here would
    // split statements in the wrong place.
    const bool backslashEscapes = dialect != dbc::EDbmsType_MicrosoftSQL;
    std::vector<std::string> statements =
        splitSqlStatements(query_builder_detail::squeezeWhiteSpace(text, backslashEscapes), backslashEscapes);

    // Without the joins, the selected columns would refer to tables that the statement does not
    // name. The test has to follow the second pass, as JOINS expands only there.
    if (requestedColumnsUsed && !joinsUsed && anyUsedColumnHasJoins())
        throw JsonGeneratorError("Some columns defined in m_columnMap have joins but there is no JOINS pattern in "
                                 "the query",
                                 static_cast<std::uint64_t>(sourceLine));

    if (phase == SessionPhase::SelectIntoSessionCount)
    {
        // Counting needs a statement to count the rows of.
        if (statements.empty())
            throw JsonGeneratorError("The count statement of the query is empty",
                                     static_cast<std::uint64_t>(sourceLine));
        // Only the last statement is wrapped; those before it run unchanged. "SELECT id FROM t"
        // becomes "SELECT COUNT(1) FROM (SELECT id FROM t) AS results", with the hint directly
        // before COUNT.
        statements.back() = fmt::format("SELECT {}COUNT(1) FROM ({}) AS results", timeLimitHint(), statements.back());
    }

    for (std::string& statement : statements)
        result.statements.push_back(std::move(statement));
    return result;
}

QueryBuilder::QueryBuilder(IReporting& reporting, groups::IGroupsManager& groupsManager,
                           const dbc::ISqlStatementsHandler& catalogue, dbc::Connection& connection,
                           const JGInputFilters& inputs, const UserUuid& user, const ColumnsManager& columns,
                           const std::map<std::string, std::string>& aliases, SessionPhase phase,
                           const web::VirtualUsersManager* virtualUsers, utils::Ticks maxExecutionTime,
                           std::optional<MaxIdCondition> maxIdCondition, std::optional<IdsSource> idsSource,
                           bool noOrdering, const utils::ITimeSource& time)
    : m_state(std::make_unique<State>(reporting, groupsManager, catalogue, connection, user, columns, phase))
{
    // Inputs missing from the request leave the State's defaults as they are. For most kinds only
    // the first input counts, whereas every named parameter becomes a pattern.
    State& state = *m_state;
    state.registerBuiltInPatterns();
    state.maxIdCondition = std::move(maxIdCondition);
    state.noOrdering = noOrdering;
    state.idsSource = std::move(idsSource);
    state.maxExecutionMilliseconds = maxExecutionTime.count() / utils::kTicksPerMillisecond;

    if (const auto* reference = inputs.first<input::ObjectReference>())
        state.objectReference = reference->right;
    if (const auto* removed = inputs.first<input::ExcludeRemoved>())
        state.removedGroupsMask = removed->exclude ? 1 : 0;
    for (const JGInput& item : inputs.items())
        if (const auto* parameter = std::get_if<input::NamedParameter>(&item))
            state.registerUserPattern(parameter->name, parameter->value);
    for (const auto& [name, text] : aliases)
        state.aliases[name] = text;

    if (const auto* group = inputs.first<input::GroupFilter>())
        state.groupFilter = group->node;
    state.gridRequest = inputs.gridRequest();
    if (const auto* accessible = inputs.first<input::AccessibleGroups>())
    {
        state.accessibleGroups = accessible->nodes;
        state.groupsOnly = accessible->groupsOnly;
        // allGroupsAccessible sorts the tree by address too and compares the two lists element by
        // element, so both must use this order. std::less orders unrelated pointers reliably,
        // which a plain < does not promise.
        std::sort(state.accessibleGroups.begin(), state.accessibleGroups.end(),
                  [](const groups::INodePtr& a, const groups::INodePtr& b) {
                      return std::less<const groups::INode*>()(a.get(), b.get());
                  });
    }
    if (const auto* language = inputs.first<input::LanguageId>())
        state.languageId = language->id;

    // Must be set before the serializer is built, which takes it as an argument.
    state.dialect = catalogue.getDbmsType();
    FrontendFiltersSerializer serializer(reporting, inputs, state.columns, phase, state.dialect, virtualUsers,
                                         connection, time);
    // The clauses are complete before build starts; patterns such as SELECTION and FILTERS.WHERE
    // merely return them.
    serializer.serializeAll(state.clauses);
}

// Defined here because State is incomplete in the header, and unique_ptr needs the complete type
// to delete it.
QueryBuilder::~QueryBuilder() = default;

QueryBuilderResult QueryBuilder::build(const std::string& templateText, std::int64_t sourceLine,
                                       QueryBuilderResult previous)
{
    return m_state->build(templateText, sourceLine, std::move(previous));
}

const ColumnsManager& QueryBuilder::columns() const noexcept
{
    // The reference points into the State and is valid only as long as the builder lives.
    return m_state->columns;
}

std::string QueryBuilder::expandPatterns(const std::string& text, std::optional<std::int64_t> sourceLine)
{
    // Runs a single pass, without squeezing or splitting. After a successful build firstPass is
    // false, so JOINS and SESSION.SELECT expand at once.
    return m_state->expand(text, sourceLine);
}

}  // namespace json_generator
