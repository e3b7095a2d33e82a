// The console's marking of alarms as resolved or unresolved, on the resolution batch that the server's
// own resolutions use.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/vocabulary/audit/ActionHistoryRecord.h"
#include "db/Connection.h"
#include "db/access/AlarmLookupsDataAccess.h"
#include "db/access/AlarmResolution.h"
#include "db/access/AlarmResolver.h"
#include "db/access/AuditActor.h"

namespace da
{

std::optional<std::uint64_t>
AlarmLookupsDataAccess::updateAlarmWithResolved(const std::vector<da::AlarmResolutionInfo>& alarms,
                                                const da::AuditActor* actor)
{
    // Nothing to change: no temporary table, no statement, no audit record.
    if (alarms.empty())
        return 0;
    const boost::uuids::uuid auditUser = actor && actor->user ? *actor->user : boost::uuids::uuid{};
    std::uint64_t changed = 0;
    const bool stored = retrySqlCallWithAudit(
        [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
            if (actor)
                records->reserve(records->size() + alarms.size());
            da::AlarmResolver resolver(reporting(), statements(), configuration(), *connection,
                                       actor ? records : nullptr, auditUser);
            changed = resolver.setAlarmsResolvedFlag(alarms);
            return true;
        },
        [this](const std::vector<ah::ActionHistoryRecord>& records, dbc::Connection* connection) {
            return records.empty() || storeAuditRecords(records, connection);
        },
        actor ? actor->markWritten : std::function<void()>());
    if (!stored)
        return std::nullopt;
    return changed;
}

}  // namespace da
