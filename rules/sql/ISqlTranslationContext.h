#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dbc
{
class ISqlStatementsHandler;
}  // namespace dbc

namespace dbc
{
class Connection;
}

namespace rules
{

// Which table the main query of a rule batch reads.
enum SqlTranslationMode : std::int32_t
{
    // Some rule of the batch has per-operation conditions: the query reads `events`, the client is events.client.
    SqlTranslationMode_Events = 0,
    // No rule has per-operation conditions: the query reads `processes` as event_processes.
    SqlTranslationMode_Processes = 1,
};

// Which part of a rule is being translated; the translators choose their table aliases by it.
enum SqlConditionScope : std::int32_t
{
    // The process of the event (alias word "event", alias event_processes); also ancestor conditions.
    SqlConditionScope_EventProcess = 0,
    // The parent process (alias word "parent_event", alias parent_event_processes).
    SqlConditionScope_ParentProcess = 1,
    // A per-operation condition on the event itself.
    SqlConditionScope_Operation = 2,
};

// Everything that produces SQL text for running rules over stored events shares one of these: the
// dialect, the connection that quotes literals, the groups root, the depth limit, the name prefix of
// generated database objects, and the mode and scope the statement builder sets while it translates.
// One context belongs to one task and is used on that task's thread only.
class ISqlTranslationContext
{
public:
    virtual ~ISqlTranslationContext() = default;

    // The statement catalogue of the configured database kind.
    virtual const dbc::ISqlStatementsHandler& statementsHandler() const = 0;
    // The connection the generated statements run on; it quotes string literals and names collations.
    virtual dbc::Connection& connection() const = 0;
    // The text with every catalogue macro (#NAME or #NAME{argument}) replaced by the dialect's SQL;
    // format placeholders such as "{0}" or "{1:#x}" are left as they are.
    virtual std::string expandMacros(std::string_view text) const = 0;
    // The id of the root node of the computer-groups tree, asked anew on each call.
    virtual std::uint32_t rootGroupId() const = 0;
    virtual std::int32_t maxProcessDepth() const = 0;
    virtual std::string_view namePrefix() const = 0;

    // `SqlTranslationMode`; only the rule statement builder writes it.
    virtual void setMode(std::int32_t mode) = 0;
    virtual std::int32_t mode() const = 0;
    // `SqlConditionScope`; only the rule statement builder writes it.
    virtual void setConditionScope(std::int32_t scope) = 0;
    virtual std::int32_t conditionScope() const = 0;

    // The SQL expression of the client (computer) id for the current mode and scope; empty when the
    // combination has none.
    virtual std::string clientColumn() const = 0;
};

}  // namespace rules
