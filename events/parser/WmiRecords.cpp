/*
 * Turns WMI persistence, execution and query records into model events. Each handler receives the
 * whole pbEvents::Event, takes out its own sub-message, checks the required fields, looks up
 * strings and processes through the context and returns the result of consume. Execution and query
 * records share fillClient, and the processes they name by pid go through namedProcess. Those two
 * accept a missing acting process, whereas a persistence record ends without one.
 */
#include "events/parser/WmiRecords.h"

#include <cstdint>

#include "events/model/ProcessInfo.h"
#include "events/model/WmiExecutionEvent.h"
#include "events/model/WmiPersistenceEvent.h"
#include "events/model/WmiQueryEvent.h"
#include "events/parser/IRecordContext.h"
#include "events/parser/RecordHandlerTable.h"
#include "events/parser/UserInfoConversion.h"
#include "events/schema/ProcessKey.h"
#include "proto/pbEvents/pbEvents.pb.h"

namespace events
{

namespace
{

// A process the record names by a wide pid field; the unique identifier is −1 when the agent left it
// out, which in unique-identifier mode finds nothing (the lookup logs the pid).
ProcessInfoPtr namedProcess(IRecordContext& context, std::uint64_t pid, bool hasUniqueIdentifier,
                            std::int64_t uniqueIdentifier)
{
    // lowPid turns the 64-bit field into the pid that findProcess takes.
    return context.findProcess(bundle::ProcessKey::lowPid(pid),
                               hasUniqueIdentifier ? uniqueIdentifier : bundle::ProcessKey::kNoUniqueIdentifier);
}

// Execution and query records name the remote client under the same fields.
template <typename Record, typename Event>
void fillClient(IRecordContext& context, const Record& record, Event& wmi)
{
    // The machine name and the process are independent and both optional: a record with only the
    // name sets clientMachineFQDN and leaves clientProcess untouched.
    if (record.has_clientmachinefqdnid())
        wmi.clientMachineFQDN = context.stringById(record.clientmachinefqdnid());
    if (record.has_clientprocesspid())
        wmi.clientProcess = namedProcess(context, record.clientprocesspid(), record.has_clientprocessuniqueidentifier(),
                                         record.clientprocessuniqueidentifier());
}

bool handleWmiPersistence(IRecordContext& context, const pbEvents::Event& event)
{
    const pbEvents::WmiPersistenceRecord& record = event.wmipersistencerecord();
    if (!record.has_eventfilternameid() || !record.has_queryid() || !record.has_eventconsumernameid() ||
        !record.has_handlerid())
        return context.reportRecordError("invalid WmiPersistenceRecord");

    ProcessInfoPtr process = context.currentProcess();
    // A subscription is not reported without the process that made it; the record ends with false
    // and no report from this handler.
    if (!process)
        return false;

    WmiPersistenceEvent wmi(std::move(process), context.currentTimestamp());
    wmi.filterName = context.stringById(record.eventfilternameid());
    wmi.filterQuery = context.stringById(record.queryid());
    wmi.consumerName = context.stringById(record.eventconsumernameid());
    wmi.handler = context.stringById(record.handlerid());
    if (record.has_triggeringuser())
    {
        // The user may be left out, but not sent incomplete: a message without its SID or name use
        // ends the record instead of giving an event with no user.
        wmi.triggeringUser = toUserInfo(context, record.triggeringuser());
        if (!wmi.triggeringUser)
            return context.reportRecordError("invalid triggeringUser in WmiPersistenceRecord");
    }
    return context.consume(wmi);
}

bool handleWmiExecution(IRecordContext& context, const pbEvents::Event& event)
{
    const pbEvents::WmiExecutionRecord& record = event.wmiexecutionrecord();
    if (!record.has_classnameid() || !record.has_methodnameid() || !record.has_commandlineid() || !record.has_islocal())
        return context.reportRecordError("invalid WmiExecutionRecord");

    // The acting process may be unknown (a remote client): the event still counts.
    WmiExecutionEvent wmi(context.currentProcess(), context.currentTimestamp());
    wmi.className = context.stringById(record.classnameid());
    wmi.methodName = context.stringById(record.methodnameid());
    wmi.commandLine = context.stringById(record.commandlineid());
    wmi.local = record.islocal();
    fillClient(context, record, wmi);
    // The target is optional like the client, and a lookup that finds nothing does not hold back
    // the event.
    if (record.has_targetprocesspid())
        wmi.targetProcess = namedProcess(context, record.targetprocesspid(), record.has_targetprocessuniqueidentifier(),
                                         record.targetprocessuniqueidentifier());
    return context.consume(wmi);
}

// Only the query id and the local flag are required. As with executions, a null acting process
// does not stop the event.
bool handleWmiQuery(IRecordContext& context, const pbEvents::Event& event)
{
    const pbEvents::WmiQueryRecord& record = event.wmiqueryrecord();
    if (!record.has_queryid() || !record.has_islocal())
        return context.reportRecordError("invalid WmiQueryRecord");

    WmiQueryEvent wmi(context.currentProcess(), context.currentTimestamp());
    wmi.query = context.stringById(record.queryid());
    wmi.local = record.islocal();
    fillClient(context, record, wmi);
    return context.consume(wmi);
}

}  // namespace

// The handlers already take the whole event, so they are registered directly, and each one must be
// paired with the case whose sub-message it reads.
void registerWmiRecords(RecordHandlerTable& table)
{
    table.add(pbEvents::Event::kWmiExecutionRecord, handleWmiExecution);
    table.add(pbEvents::Event::kWmiPersistenceRecord, handleWmiPersistence);
    table.add(pbEvents::Event::kWmiQueryRecord, handleWmiQuery);
}

}  // namespace events
