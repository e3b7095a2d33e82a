#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace utils
{
class ConfigurationManager;
}
namespace eventwriter
{
class IModuleStatistics;
}  // namespace eventwriter
class IReporting;
namespace dbc
{
class ISqlStatementsHandler;
}  // namespace dbc
namespace dbc
{
class SqlBulkSerializer;
}  // namespace dbc

namespace dbc
{
class Connection;
}

namespace sql_common
{
class TempTableHandler;
}

namespace eventwriter
{

// A set of module statistics records written through the temporary table "modules_statistics_temp":
// the per-computer figures of a writer's batch and the per-group figures of the server.
class ISqlModulesStatisticsWriter
{
public:
    using StatisticsCallback = std::function<void(const eventwriter::IModuleStatistics&)>;

    // All three are borrowed and must outlive the object; configuration may be null.
    ISqlModulesStatisticsWriter(IReporting& reporting, const dbc::ISqlStatementsHandler& statements,
                                const utils::ConfigurationManager* configuration)
        : m_reporting(reporting), m_statements(statements), m_configuration(configuration)
    {
    }
    virtual ~ISqlModulesStatisticsWriter() = default;

    virtual void forEachStatistics(const StatisticsCallback& callback) const = 0;
    virtual std::size_t statisticsCount() const = 0;

    // Loads every record into the connection's temporary table; empty when there is no record.
    std::unique_ptr<sql_common::TempTableHandler> prepareToSave(dbc::Connection& connection) const;
    // Merges the loaded records into the stored statistics in one transaction.
    void upsertStatistics(const sql_common::TempTableHandler& table, dbc::Connection& connection) const;

    // One bulk row of a record, in the column order of the temporary table.
    static void writeModuleStatisticsRow(dbc::SqlBulkSerializer& serializer,
                                         const eventwriter::IModuleStatistics& statistics);
    // The columns of the temporary table in the order of the bulk rows.
    static const char* const kColumns;

protected:
    IReporting& m_reporting;
    const dbc::ISqlStatementsHandler& m_statements;
    const utils::ConfigurationManager* m_configuration;
};

}  // namespace eventwriter
