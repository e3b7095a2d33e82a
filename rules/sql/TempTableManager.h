#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

class IReporting;
namespace dbc
{
class ISqlStatementsHandler;
}  // namespace dbc

namespace dbc
{
class Connection;
}

namespace sql_common
{
class TempTableHandler;
}

namespace rules
{

// The temporary tables of one rule statement build. A table used again is emptied first; when the
// manager goes, every table it filled is emptied, so the next build on the connection finds them ready.
class TempTableManager
{
public:
    TempTableManager(IReporting& reporting, const dbc::ISqlStatementsHandler& statements);
    ~TempTableManager();
    TempTableManager(const TempTableManager&) = delete;
    TempTableManager& operator=(const TempTableManager&) = delete;

    // The name is used as given: it already has the dialect's temporary-table form.
    void createTable(const std::shared_ptr<dbc::Connection>& connection, std::string_view name,
                     std::string_view columnDefinitions);

private:
    struct Entry
    {
        std::shared_ptr<dbc::Connection> connection;
        std::unique_ptr<sql_common::TempTableHandler> handler;
    };

    IReporting& m_reporting;
    const dbc::ISqlStatementsHandler& m_statements;
    std::unordered_map<std::string, Entry> m_tables;
};

}  // namespace rules
