/*
 * Builds the key of a process from its info and gives such keys the strict order that the multimap
 * of process ends sorts by.
 */
#include "eventwriter/ProcessKey.h"

#include <algorithm>

#include "events/model/ProcessInfo.h"

using events::ProcessInfo;

namespace eventwriter
{

ProcessKey ProcessKey::of(const ProcessInfo& info)
{
    ProcessKey key;
    key.keyNumber = info.uniqueIdentifier;
    if (info.uuid)
    {
        std::array<std::uint8_t, 16> bytes{};
        std::copy(info.uuid->begin(), info.uuid->end(), bytes.begin());
        key.uuid = bytes;
    }
    return key;
}

bool operator<(const ProcessKey& a, const ProcessKey& b) noexcept
{
    if (a.keyNumber != b.keyNumber)
        return a.keyNumber < b.keyNumber;
    if (a.uuid.has_value() != b.uuid.has_value())
        return !a.uuid.has_value();
    // Both UUIDs are absent here, so the keys are equal, and a strict order must answer false.
    if (!a.uuid)
        return false;
    // std::array of unsigned bytes compares lexicographically as unsigned values.
    return *a.uuid < *b.uuid;
}

}  // namespace eventwriter
