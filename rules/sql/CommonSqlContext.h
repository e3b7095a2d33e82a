#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <boost/uuid/uuid.hpp>

#include "db/SqlRequest.h"
#include "rules/sql/ISqlTranslationContext.h"

namespace groups
{
class IGroupsRoot;
}  // namespace groups

namespace rules
{

// The translation context of one rule matching task or advanced search. It borrows the server's
// statement catalogue and groups manager and the task's connection; the task owns the context and
// destroys it after the generated statements have run. Used on the task's thread only.
class CommonSqlContext final : public ISqlTranslationContext
{
public:
    // The catalogue and the connection must be given; the groups manager is asked only by rootGroupId.
    // The rule matching task passes the prefix "rule_matching_<task id>", the advanced search
    // "search_<task id>"; both pass Common.MaxProcessDepth as read when the task starts.
    CommonSqlContext(const dbc::ISqlStatementsHandler* statementsHandler, dbc::Connection* connection,
                     groups::IGroupsRoot* groupsRoot, std::int32_t maxProcessDepth, std::string namePrefix);

    const dbc::ISqlStatementsHandler& statementsHandler() const override;
    dbc::Connection& connection() const override;
    // Expands #FUNCTION.CALL{name}, #LIMIT{[offset,]count}, #STRLEN and #TEMP.TABLE{name} through the
    // catalogue, innermost first. Any other #NAME stays as written; the macros inside its braces are
    // still expanded.
    std::string expandMacros(std::string_view text) const override;
    // Throws std::runtime_error when there is no groups manager or its tree has no root.
    std::uint32_t rootGroupId() const override;
    std::int32_t maxProcessDepth() const override;
    std::string_view namePrefix() const override;

    void setMode(std::int32_t mode) override;
    std::int32_t mode() const override;
    void setConditionScope(std::int32_t scope) override;
    std::int32_t conditionScope() const override;

    // "events.client" in the events mode; "event_processes.clientId" or "parent_event_processes.clientId"
    // in the processes mode for the event's and the parent's process; empty otherwise.
    std::string clientColumn() const override;

    // The text with its macros expanded, as a request booked under the rule matching work: every
    // statement run for rule matching carries that id.
    dbc::SqlRequest ruleMatchingRequest(std::string_view text) const;

    // The expansion itself, over any catalogue.
    static std::string expandMacros(std::string_view text, const dbc::ISqlStatementsHandler& statementsHandler);

private:
    const dbc::ISqlStatementsHandler* m_statementsHandler;
    dbc::Connection* m_connection;
    groups::IGroupsRoot* m_groupsRoot;
    std::int32_t m_mode = SqlTranslationMode_Events;
    std::int32_t m_conditionScope = SqlConditionScope_EventProcess;
    std::int32_t m_maxProcessDepth;
    std::string m_namePrefix;
};

}  // namespace rules

namespace sql_common
{

// The UUID as an SQL text literal of its 32 lower-case hexadecimal digits without dashes: 'xxxx...'.
std::string uuidToSqlHexLiteral(const boost::uuids::uuid& uuid);

}  // namespace sql_common
