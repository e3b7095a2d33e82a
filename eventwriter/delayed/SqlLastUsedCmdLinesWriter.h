#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "db/statements/RetrySqlCall.h"
#include "eventwriter/delayed/ISqlLastUsedCmdLinesWriter.h"

namespace utils
{
class ConfigurationManager;
}
class IReporting;
namespace dbc
{
class ISqlStatementsHandler;
}  // namespace dbc

namespace dbc
{
class IConnectionManager;
}

namespace eventwriter
{

// Raises the stored last-use dates of command lines in bulk. A writer thread whose new id fills the map
// to the size limit writes the map itself.
class SqlLastUsedCmdLinesWriter : public eventwriter::ISqlLastUsedCmdLinesWriter
{
public:
    using LastUses = std::unordered_map<std::int64_t, utils::TimePoint>;

    // Everything borrowed must outlive the writer; configuration may be null. sizeLimit 0 writes every new
    // id at once, a negative one never writes on its own.
    SqlLastUsedCmdLinesWriter(IReporting& reporting, const dbc::ISqlStatementsHandler& statements,
                              dbc::IConnectionManager& connectionManager,
                              const utils::ConfigurationManager* configuration, std::int32_t sizeLimit,
                              dbc::RetryOptions retryOptions = {});
    // Drops what is left unwritten.
    ~SqlLastUsedCmdLinesWriter() override = default;

    void complete() override;
    void add(std::int64_t cmdLineId, utils::TimePoint time) override;

    std::size_t size() const;

private:
    void saveInDb(const LastUses& lastUses) noexcept;

    IReporting& m_reporting;
    const dbc::ISqlStatementsHandler& m_statements;
    dbc::IConnectionManager& m_connectionManager;
    const utils::ConfigurationManager* m_configuration;
    std::int32_t m_sizeLimit;
    dbc::RetryOptions m_retryOptions;
    mutable std::mutex m_mutex;
    LastUses m_lastUses;
};

}  // namespace eventwriter
