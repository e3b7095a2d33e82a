#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "db/statements/RetrySqlCall.h"
#include "eventwriter/delayed/ISqlRulesHitCountWriter.h"

class IReporting;
namespace dbc
{
class ISqlStatementsHandler;
}  // namespace dbc

namespace dbc
{
class Connection;
class IConnectionManager;
}  // namespace dbc

namespace eventwriter
{

// Adds the hits of rules and exclusions to their stored counts, up to 255 ids per statement.
class SqlRulesHitCountWriter : public eventwriter::ISqlRulesHitCountWriter
{
public:
    using Hits = std::unordered_map<std::int32_t, std::uint64_t>;

    static constexpr std::size_t kIdsPerStatement = 255;

    // Everything borrowed must outlive the writer.
    SqlRulesHitCountWriter(IReporting& reporting, const dbc::ISqlStatementsHandler& statements,
                           dbc::IConnectionManager& connectionManager, dbc::RetryOptions retryOptions = {});
    // Writes what is left.
    ~SqlRulesHitCountWriter() override;

    void complete() override;
    void addRuleHits(std::int32_t ruleId, std::uint64_t hits) override;
    void addExclusionHits(std::int32_t exclusionId, std::uint64_t hits) override;

private:
    void save(std::shared_ptr<dbc::Connection>& connection, const Hits& hits, std::string_view table,
              std::string_view column, std::string_view condition) const;

    IReporting& m_reporting;
    const dbc::ISqlStatementsHandler& m_statements;
    dbc::IConnectionManager& m_connectionManager;
    dbc::RetryOptions m_retryOptions;
    Hits m_ruleHits;
    Hits m_exclusionHits;
    std::mutex m_mutex;
};

}  // namespace eventwriter
