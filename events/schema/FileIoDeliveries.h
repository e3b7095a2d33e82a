#pragma once

#include <cstdint>

class IReporting;

namespace pbEvents
{
class FileIoReadWriteRecord;
}

namespace bundle
{

// How many times the event of a FileIoReadWriteRecord is delivered. The record's `count` is an
// agent's unsigned 32-bit number: unchecked, one record could ask for about four billion events, so
// the count is capped by a setting and the cap is reported.
class FileIoDeliveries
{
public:
    static constexpr const char* kSettingSection = "Server";
    static constexpr const char* kSettingName = "MaxFileIoDeliveriesPerRecord";
    static constexpr std::uint32_t kDefaultLimit = 10'000;

    // 1 when `count` is absent, else `count` capped at `limit` (0 delivers nothing).
    static std::uint32_t count(const pbEvents::FileIoReadWriteRecord& record, std::uint32_t limit,
                               IReporting& reporting, std::int32_t buildNumber);
};

}  // namespace bundle
