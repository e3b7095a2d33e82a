/*
 * Gives translation tests a context and a way to observe refusals. The context hands out the
 * catalogue and connection supplied by the test, answers the root group, depth, prefix and client
 * column with fixed values, and keeps two settings, both 0 at first, that code under test can
 * write and read back. The helper runs a callable and turns a refusal into its message, so that
 * refusals and acceptances compare as plain strings.
 */
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "db/Connection.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/SqlMacros.h"
#include "rules/conditions/UnsupportedRuleSyntax.h"
#include "rules/sql/ISqlTranslationContext.h"
#include "support/SqlServerQuotingConnection.h"

namespace sqltest
{

using SqlServerQuotingConnection = vqtest::SqlServerQuotingConnection;

// The translation context over a catalogue and a connection; macros expand through the catalogue.
class TestSqlContext : public rules::ISqlTranslationContext
{
public:
    // Both arguments are held by reference, so they must outlive the context.
    TestSqlContext(const dbc::ISqlStatementsHandler& catalogue, dbc::Connection& connection)
        : m_catalogue(catalogue), m_connection(connection)
    {
    }

    const dbc::ISqlStatementsHandler& statementsHandler() const override { return m_catalogue; }
    dbc::Connection& connection() const override { return m_connection; }
    std::string expandMacros(std::string_view text) const override { return dbc::expandSqlMacros(text, m_catalogue); }
    std::uint32_t rootGroupId() const override { return 1; }
    std::int32_t maxProcessDepth() const override { return 2000; }
    std::string_view namePrefix() const override { return "test"; }
    void setMode(std::int32_t mode) override { m_mode = mode; }
    std::int32_t mode() const override { return m_mode; }
    void setConditionScope(std::int32_t scope) override { m_scope = scope; }
    std::int32_t conditionScope() const override { return m_scope; }
    std::string clientColumn() const override { return "events.client"; }

private:
    const dbc::ISqlStatementsHandler& m_catalogue;
    dbc::Connection& m_connection;
    std::int32_t m_mode = 0;
    std::int32_t m_scope = 0;
};

// The message of the refusal that `call` raises, or "(accepted)".
template <typename Call>
std::string refusal(Call&& call)
{
    try
    {
        // Only UnsupportedRuleSyntax counts as a refusal; another exception passes through and
        // fails the test that did not expect it.
        call();
    }
    catch (const rules::UnsupportedRuleSyntax& error)
    {
        return error.what();
    }
    return "(accepted)";
}

}  // namespace sqltest
