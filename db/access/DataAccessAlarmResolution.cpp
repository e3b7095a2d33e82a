// The console's marking of alarms as resolved or unresolved, on the resolution batch that the server's
// own resolutions use.
#include <cstdint>
#include <functional>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/vocabulary/audit/ActionHistoryRecord.h"
#include "db/Connection.h"
#include "db/access/AlarmResolution.h"
#include "db/access/AlarmResolver.h"
#include "db/access/AuditActor.h"
#include "db/access/DataAccess.h"

namespace da
{

bool DataAccess::updateAlarmWithResolved(const std::vector<da::AlarmResolutionInfo>& alarms, std::uint64_t* changed,
                                         const da::AuditActor* actor)
{
    if (changed)
        *changed = 0;
    // Nothing to change: no temporary table, no statement, no audit record.
    if (alarms.empty())
        return true;
    const boost::uuids::uuid auditUser = actor && actor->user ? *actor->user : boost::uuids::uuid{};
    return retrySqlCallWithAudit(
        [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
            if (actor)
                records->reserve(records->size() + alarms.size());
            da::AlarmResolver resolver(reporting(), statements(), m_configuration, *connection,
                                       actor ? records : nullptr, auditUser);
            const std::uint64_t count = resolver.setAlarmsResolvedFlag(alarms);
            if (changed)
                *changed = count;
            return true;
        },
        [this](const std::vector<ah::ActionHistoryRecord>& records, dbc::Connection* connection) {
            return records.empty() || storeAuditRecords(records, connection);
        },
        actor ? actor->markWritten : std::function<void()>());
}

}  // namespace da
