/*
 * Decides how many times one file I/O record is delivered, holding the agent's number to the
 * caller's limit and logging when that lowers it.
 */
#include "events/schema/FileIoDeliveries.h"

#include "common/reporting/IReporting.h"
#include "proto/pbEvents/pbEvents.pb.h"

namespace bundle
{

std::uint32_t FileIoDeliveries::count(const pbEvents::FileIoReadWriteRecord& record, std::uint32_t limit,
                                      IReporting& reporting, std::int32_t buildNumber)
{
    if (!record.has_count())
        return 1;
    // A count equal to the limit passes unreported: with a limit of 10, both 10 and 11 give 10,
    // but only 11 logs.
    if (record.count() <= limit)
        return record.count();
    reporting.info("FileIoReadWriteRecord asks for {} deliveries, more than the limit of {} ({}); delivering {}. "
                   "Build number: {}",
                   record.count(), limit, kSettingName, limit, buildNumber);
    return limit;
}

}  // namespace bundle
