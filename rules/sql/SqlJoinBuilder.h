#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "rules/sql/ESqlJoinType.h"

namespace rules
{

// Writes one join clause of a rule statement: "<keyword> <table>[ AS <alias>] ON (<a>) AND (<b>)".
// Table names, aliases and column expressions are the program's own texts, never rule values.
// Calling order: constructor, `alias` if the table gets another name, `on` one or more times, `build`.
class SqlJoinBuilder
{
public:
    SqlJoinBuilder(std::string table, ESqlJoinType type);

    SqlJoinBuilder& alias(std::string_view alias);
    // Adds "<current alias>.<column> = <expression>"; the ON conditions come out distinct, in byte order.
    SqlJoinBuilder& on(std::string_view column, std::string_view expression);
    std::string build() const;

private:
    std::string m_text;
    std::string m_alias;
    std::set<std::string> m_onConditions;
};

// The event's process: `table` as event_processes, matched on the client and the process id.
std::string eventProcessJoin(std::string table, ESqlJoinType type);
// The parent of the event's process (needs the event's process join in the same statement).
const std::string& parentProcessJoin();
// The event's target process.
const std::string& targetProcessJoin();
// The event's additional module.
const std::string& additionalModuleJoin();

// Appends `join` unless an equal text is already listed.
void addJoin(std::vector<std::string>& joins, const std::string& join);

}  // namespace rules
