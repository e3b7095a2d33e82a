#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class IReporting;
namespace dbc
{
class ISqlStatementsHandler;
}  // namespace dbc

namespace dbc
{
class Connection;
class PreparedStatement;
}  // namespace dbc

namespace sql_common
{
class TempTableHandler;
}

namespace da
{

// Collects what the filters of one read contribute: joins (each table once, by key), conditions, the
// page, the values to bind and the temporary tables the statement reads.
class EventFilterBuilder
{
public:
    // Binds its values from the position on and moves the position past them.
    using Binder = std::function<void(dbc::PreparedStatement&, std::uint32_t&)>;
    using TempTable = std::unique_ptr<sql_common::TempTableHandler>;

    // maxProcessDepth bounds how many generations a descendants filter follows (Common.MaxProcessDepth).
    EventFilterBuilder(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements, IReporting& reporting,
                       int maxProcessDepth);
    ~EventFilterBuilder();
    EventFilterBuilder(const EventFilterBuilder&) = delete;
    EventFilterBuilder& operator=(const EventFilterBuilder&) = delete;

    // A key already joined adds nothing. The join's binder (if any) runs before every condition's,
    // since joins stand before the WHERE clause in the statement.
    void addJoin(std::string_view key, std::string_view joinText, Binder binder = {});
    // "WHERE (" for the first condition, "AND (" for the later ones, then the text and ") ".
    void addCondition(std::string_view condition, Binder binder = {});
    void setLimit(std::string limitText, std::string orderText);
    // The table stays filled while the query it was filled for lives.
    void keepTable(TempTable table);

    // Runs the join binders, then the condition binders, from position 0.
    void bind(dbc::PreparedStatement& statement) const;
    std::vector<TempTable> releaseTables();

    dbc::Connection& connection() const noexcept { return m_connection; }
    const dbc::ISqlStatementsHandler& statements() const noexcept { return m_statements; }
    IReporting& reporting() const noexcept { return m_reporting; }
    int maxProcessDepth() const noexcept { return m_maxProcessDepth; }

    const std::string& joinText() const noexcept { return m_joins; }
    const std::string& conditionText() const noexcept { return m_conditions; }
    const std::string& limitText() const noexcept { return m_limit; }
    const std::string& orderText() const noexcept { return m_order; }

private:
    dbc::Connection& m_connection;
    const dbc::ISqlStatementsHandler& m_statements;
    IReporting& m_reporting;
    int m_maxProcessDepth;
    std::string m_joins;
    std::string m_conditions;
    std::string m_limit;
    std::string m_order;
    std::vector<Binder> m_joinBinders;
    std::vector<Binder> m_conditionBinders;
    std::set<std::string, std::less<>> m_joinKeys;
    std::vector<TempTable> m_tables;
};

}  // namespace da
