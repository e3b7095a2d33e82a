/*
 * Applies the state records of a bundle to the values that later records read. Time base and
 * process key last until replaced, while the alarm UUID is used up by takeAlarmUuid().
 */
#include "events/schema/BundleContext.h"

#include "events/schema/FixedBytes.h"
#include "proto/pbEvents/pbEvents.pb.h"

namespace bundle
{

BundleContext::Outcome BundleContext::apply(const pbEvents::SetTimestampRecord& record)
{
    const TimeConversion time = BundleTime::fromRecord(record);
    switch (time.status)
    {
    case TimeConversion::Status::Converted:
        m_timeBase = time.ticks;
        return Outcome::Applied;
    case TimeConversion::Status::NoTime:
        m_timeBase = 0;
        return Outcome::Reported;
    // This outcome and Overflow leave the time base untouched.
    case TimeConversion::Status::OutOfRange:
        return Outcome::EndsTheWalk;
    case TimeConversion::Status::Overflow:
        break;
    }
    return Outcome::Refused;
}

BundleContext::Outcome BundleContext::apply(const pbEvents::SetProcessIdRecord& record)
{
    const auto key = ProcessKey::fromRecord(record, m_useProcessUniqueIdentifier);
    // An invalid key replaces the previous one with the default, so later records are not
    // attributed to the wrong process.
    m_processKey = key.value_or(ProcessKey{});
    return key ? Outcome::Applied : Outcome::Reported;
}

BundleContext::Outcome BundleContext::apply(const pbEvents::SetAlarmUuidRecord& record)
{
    if (!record.has_alarmuuid())
        return Outcome::Ignored;
    m_alarmUuid = uuidOrNil(record.alarmuuid());
    return Outcome::Applied;
}

boost::uuids::uuid BundleContext::takeAlarmUuid()
{
    // Copied before the member is cleared, so that one UUID cannot serve two alarms.
    const boost::uuids::uuid uuid = m_alarmUuid;
    m_alarmUuid = boost::uuids::uuid{};
    return uuid;
}

}  // namespace bundle
