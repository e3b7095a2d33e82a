#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <boost/regex_fwd.hpp>

#include "db/statements/ESqlStatement.h"

namespace utils
{
class ConfigurationManager;
}
class IReporting;

namespace dbc
{

// An immutable snapshot of the `StatementsReporting` settings, shared by a connection and by every
// statement created while it was current.
struct ConnectionReportingConfig
{
    explicit ConnectionReportingConfig(IReporting& sink) : sink(sink) {}

    std::reference_wrapper<IReporting> sink;
    bool reportStatements = false;
    bool reportPreparedStatements = false;
    bool reportStatementPreparation = false;
    bool reportConnectionLife = false;
    bool reportStatementLife = false;
    bool reportStatementSql = false;
    bool reportErrors = false;
    bool markParameters = false;
    std::optional<std::int64_t> longQueryThreshold;  // ticks of 100 ns
    bool substituteArgumentValues = false;
    std::int32_t insertedValuesLimit = 0;
    std::shared_ptr<const boost::regex> valuesShortener;
    std::shared_ptr<const boost::regex> filter;
    std::shared_ptr<const boost::regex> filterOut;
    std::bitset<kSqlStatementCount> reportedStatements;

    // Everything off, with the sink.
    static std::shared_ptr<const ConnectionReportingConfig> initial(IReporting& sink);
    // The settings as configured now.
    static std::shared_ptr<const ConnectionReportingConfig> read(const utils::ConfigurationManager& configuration,
                                                                 IReporting& sink);

    bool isSelected(std::int32_t statementId, const std::string& text) const;
    // The text of a plain executeUpdate as logged: long multi-row inserts shortened.
    std::string shortenValues(const std::string& text) const;

    bool operator==(const ConnectionReportingConfig& other) const;
};

}  // namespace dbc
