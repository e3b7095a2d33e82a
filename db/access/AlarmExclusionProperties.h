#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace da
{

// The values one alarm offers for an automatic exclusion of its rule, addressed by position: 0-10 the
// alarm's process, 11-18 a second process, 19-28 a WMI query with its client process, 29-37 the target
// of a process-open access, 38-46 a loaded module. A reader fills only the positions of its kind of
// operation; the others stay empty.
struct AlarmExclusionProperties
{
    static constexpr std::size_t kValueCount = 47;

    std::int64_t alarmId = 0;
    std::array<std::string, kValueCount> values;
};

}  // namespace da
