/*
 * Turns a batch of resolution changes into rows for a bulk load, through a writer that keeps its
 * own copy of the batch and can outlive the caller's list.
 */
#include "db/access/AlarmResolution.h"

#include <utility>

#include "db/bulk/SqlBulkSerializer.h"

namespace da
{

std::function<bool(dbc::SqlBulkSerializer*)> makeAlarmResolutionRowWriter(std::vector<AlarmResolutionInfo> alarms)
{
    return [alarms = std::move(alarms)](dbc::SqlBulkSerializer* serializer) {
        for (const AlarmResolutionInfo& alarm : alarms)
        {
            serializer->writeInt(alarm.alarmId, 4, false);
            serializer->writeInt(alarm.resolved ? 1 : 0, 1, true);
            serializer->writeInt(alarm.code, 1, true);
            serializer->endRow();
        }
        return true;
    };
}

}  // namespace da
