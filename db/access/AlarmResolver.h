#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/vocabulary/audit/ActionHistoryRecord.h"
#include "db/access/AlarmResolution.h"

class IReporting;
namespace dbc
{
class ISqlStatementsHandler;
}  // namespace dbc

namespace dbc
{
class Connection;
}

namespace utils
{
class ConfigurationManager;
}

namespace da
{

// Applies a batch of resolution changes in a few statements whatever its size: the changes are
// bulk-loaded into the connection's temporary table "tmp_alarms_to_resolve", one procedure call applies
// them, and the alarms the database reports as changed get one audit record per change that named them.
// Made for one call on the caller's connection; it does not retry (the caller's retry policy does).
class AlarmResolver
{
public:
    // records may be null: nothing is audited then. auditUser is the acting user for the changes that
    // carry none (nil for the server's own actions).
    AlarmResolver(IReporting& reporting, const dbc::ISqlStatementsHandler& statements,
                  const utils::ConfigurationManager* configuration, dbc::Connection& connection,
                  std::vector<ah::ActionHistoryRecord>* records, const boost::uuids::uuid& auditUser);

    // The number of alarms the update changed. Database and bulk-loading failures reach the caller; the
    // temporary table is emptied on the way out either way.
    std::uint64_t setAlarmsResolvedFlag(const std::vector<AlarmResolutionInfo>& changes);

private:
    std::uint64_t apply(const std::string& table, const std::vector<AlarmResolutionInfo>& changes);

    IReporting& m_reporting;
    const dbc::ISqlStatementsHandler& m_statements;
    const utils::ConfigurationManager* m_configuration;
    dbc::Connection& m_connection;
    std::vector<ah::ActionHistoryRecord>* m_records;
    boost::uuids::uuid m_auditUser;
};

}  // namespace da
