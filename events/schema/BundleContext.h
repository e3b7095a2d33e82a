#pragma once

#include <cstdint>

#include <boost/uuid/uuid.hpp>

#include "events/schema/BundleTime.h"
#include "events/schema/ProcessKey.h"

namespace pbEvents
{
class SetAlarmUuidRecord;
class SetProcessIdRecord;
class SetTimestampRecord;
}  // namespace pbEvents

namespace bundle
{

// The context that the three state records set for the records after them while a bundle is
// walked: the time base, the current process key and the UUID of the next alarm.
class BundleContext
{
public:
    enum class Outcome
    {
        Applied,
        Reported,     // applied with a fallback (no time: 0; invalid key: (−1, −1)); the reader reports it
        Ignored,      // SetAlarmUuidRecord without alarmUuid: reported, the current UUID stays
        EndsTheWalk,  // the time cannot be converted: the bundle is set aside whole
        Refused,      // the time does not fit 64-bit ticks: the record is refused, the time base stays
    };

    // initialTimeBase: the reader's own time for records before the first SetTimestampRecord.
    BundleContext(std::int64_t initialTimeBase, bool useProcessUniqueIdentifier)
        : m_timeBase(initialTimeBase), m_useProcessUniqueIdentifier(useProcessUniqueIdentifier)
    {
    }

    Outcome apply(const pbEvents::SetTimestampRecord& record);
    Outcome apply(const pbEvents::SetProcessIdRecord& record);
    Outcome apply(const pbEvents::SetAlarmUuidRecord& record);

    // The UUID for the alarm record that now yields its alarm; the next one gets nil unless another
    // SetAlarmUuidRecord comes first. A rejected alarm record does not call this.
    boost::uuids::uuid takeAlarmUuid();

    // Before the second walk: the key returns to (−1, −1), the time base keeps its last value.
    void startWalk() { m_processKey = ProcessKey{}; }

    std::int64_t timeBase() const noexcept { return m_timeBase; }
    const ProcessKey& processKey() const noexcept { return m_processKey; }
    const boost::uuids::uuid& alarmUuid() const noexcept { return m_alarmUuid; }
    bool useProcessUniqueIdentifier() const noexcept { return m_useProcessUniqueIdentifier; }

private:
    std::int64_t m_timeBase;
    bool m_useProcessUniqueIdentifier;
    ProcessKey m_processKey;
    boost::uuids::uuid m_alarmUuid{};
};

}  // namespace bundle
