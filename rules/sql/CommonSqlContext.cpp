/*
 * Holds the settings of one translation and turns SQL templates into runnable text. The mode and
 * the condition scope are set from outside and together decide which client column a condition
 * uses. Macro expansion is a recursive, static routine that depends only on the text and the
 * catalogue given, so it also works without a context object. The file ends with a helper that
 * writes UUIDs as SQL literals.
 */
#include "rules/sql/CommonSqlContext.h"

#include <iterator>
#include <stdexcept>
#include <utility>

#include <boost/regex.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <fmt/format.h>

#include "db/groups/IGroupsRoot.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/SqlMacros.h"

namespace rules
{
namespace
{

// Sorted by name; looked up by exact, case-sensitive name.
const dbc::SqlMacro kCommonSqlContextMacros[] = {
    {"FUNCTION.CALL", dbc::macros::formattedFragment},
    {"LIMIT", dbc::macros::limit},
    {"STRLEN", dbc::macros::formattedFragment},
    {"TEMP.TABLE", dbc::macros::formattedFragment},
};

const dbc::SqlMacroTable& commonSqlContextMacroTable() noexcept
{
    static const dbc::SqlMacroTable table{std::begin(kCommonSqlContextMacros), std::end(kCommonSqlContextMacros)};
    return table;
}

// Group 1 the name, group 2 the optional brace block (balanced through the recursion into group 2),
// group 3 the text inside it. The brace content is taken possessively: with the plainly nested
// "(?:[^{}]*(?2)?[^{}]*)*" an opening brace that is never closed backtracks until the engine gives up
// and throws after a dozen characters; this form accepts exactly the same texts and never backtracks.
const boost::regex& commonSqlContextMacroPattern()
{
    // Compiled on first use and then shared by every expansion, the recursive ones included.
    static const boost::regex pattern(R"(#([A-Z_][A-Z0-9_.]*)(\{((?:[^{}]++|(?2))*+)\})?)", boost::regex::perl);
    return pattern;
}

// Macro names are written with dots but statement names with underscores: FUNCTION.CALL becomes
// FUNCTION_CALL, while LIMIT stays as it is.
std::string commonSqlContextStatementName(std::string name)
{
    for (char& c : name)
        if (c == '.')
            c = '_';
    return name;
}

}  // namespace

CommonSqlContext::CommonSqlContext(const dbc::ISqlStatementsHandler* statementsHandler, dbc::Connection* connection,
                                   groups::IGroupsRoot* groupsRoot, std::int32_t maxProcessDepth,
                                   std::string namePrefix)
    : m_statementsHandler(statementsHandler),
      m_connection(connection),
      m_groupsRoot(groupsRoot),
      m_maxProcessDepth(maxProcessDepth),
      m_namePrefix(std::move(namePrefix))
{
    // The groups manager is not checked here, since only rootGroupId needs it and reports its
    // absence itself.
    if (m_statementsHandler == nullptr || m_connection == nullptr)
        throw std::invalid_argument("The SQL translation context needs a statement catalogue and a connection");
}

const dbc::ISqlStatementsHandler& CommonSqlContext::statementsHandler() const
{
    return *m_statementsHandler;
}

dbc::Connection& CommonSqlContext::connection() const
{
    return *m_connection;
}

std::string CommonSqlContext::expandMacros(std::string_view text) const
{
    return expandMacros(text, *m_statementsHandler);
}

std::string CommonSqlContext::expandMacros(std::string_view text, const dbc::ISqlStatementsHandler& statementsHandler)
{
    // The regex iterator and its matches point into this string, so it has to stay alive and
    // unchanged until the function returns.
    const std::string input(text);
    std::string out;
    out.reserve(input.size());
    auto copied = input.cbegin();
    boost::sregex_iterator match(input.cbegin(), input.cend(), commonSqlContextMacroPattern());
    for (const boost::sregex_iterator end; match != end; ++match)
    {
        const boost::smatch& found = *match;
        // Copies the plain text between the previous match and this one. For "a #STRLEN(b)" this
        // adds "a ", the macro's rendering follows, and the append after the loop adds "(b)".
        out.append(copied, found[0].first);
        copied = found[0].second;
        const std::string name = found.str(1);
        // The text inside the braces is expanded before the outer macro is rendered, so a renderer
        // receives finished SQL. Without a brace block group 3 is unmatched and the argument is
        // empty.
        if (const dbc::SqlMacroFunction render = commonSqlContextMacroTable().find(name))
            out += render(commonSqlContextStatementName(name), expandMacros(found.str(3), statementsHandler),
                          statementsHandler);
        else if (found[2].matched)
            out += fmt::format("#{}{}", name, expandMacros(found.str(2), statementsHandler));
        else
            out += found.str(0);
    }
    out.append(copied, input.cend());
    return out;
}

std::uint32_t CommonSqlContext::rootGroupId() const
{
    if (m_groupsRoot == nullptr)
        throw std::runtime_error("The SQL translation context has no computer-groups manager");
    const groups::INodePtr root = m_groupsRoot->getRoot();
    if (!root)
        throw std::runtime_error("The computer-groups tree has no root node");
    return static_cast<std::uint32_t>(root->getId());
}

std::int32_t CommonSqlContext::maxProcessDepth() const
{
    return m_maxProcessDepth;
}

std::string_view CommonSqlContext::namePrefix() const
{
    return m_namePrefix;
}

void CommonSqlContext::setMode(std::int32_t mode)
{
    m_mode = mode;
}

std::int32_t CommonSqlContext::mode() const
{
    return m_mode;
}

void CommonSqlContext::setConditionScope(std::int32_t scope)
{
    m_conditionScope = scope;
}

std::int32_t CommonSqlContext::conditionScope() const
{
    return m_conditionScope;
}

std::string CommonSqlContext::clientColumn() const
{
    // The condition scope counts only in the processes mode; here it is ignored.
    if (m_mode == SqlTranslationMode_Events)
        return "events.client";
    if (m_mode != SqlTranslationMode_Processes)
        return {};
    if (m_conditionScope == SqlConditionScope_EventProcess)
        return fmt::format("{}_processes.clientId", "event");
    if (m_conditionScope == SqlConditionScope_ParentProcess)
        return fmt::format("{}_processes.clientId", "parent_event");
    return {};
}

dbc::SqlRequest CommonSqlContext::ruleMatchingRequest(std::string_view text) const
{
    return dbc::SqlRequest(dbc::sqlStatement<"RULE_MATCHING_TASK">(), expandMacros(text));
}

}  // namespace rules

namespace sql_common
{

std::string uuidToSqlHexLiteral(const boost::uuids::uuid& uuid)
{
    // Boost writes 36 characters, 8-4-4-4-12 digits with four dashes; removing the dashes leaves
    // 32. Only hexadecimal digits remain, so nothing needs escaping inside the quotes.
    std::string digits = boost::uuids::to_string(uuid);
    std::erase(digits, '-');
    return fmt::format("'{}'", digits);
}

}  // namespace sql_common
