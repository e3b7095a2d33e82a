#include "events/schema/BundleTime.h"

#include "proto/pbEvents/pbEvents.pb.h"

namespace bundle
{

namespace
{

constexpr std::int64_t kTicksPerSecond = 10'000'000;

TimeConversion converted(std::int64_t ticks)
{
    return {TimeConversion::Status::Converted, ticks};
}

TimeConversion failed(TimeConversion::Status status)
{
    return {status, 0};
}

}  // namespace

// `value` and `isnormal` are deprecated for writers; readers still honour them when `timestamp` is absent.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
TimeConversion BundleTime::fromRecord(const pbEvents::SetTimestampRecord& record)
{
    if (record.has_timestamp())
        return fromTimestamp(record.timestamp().seconds(), record.timestamp().nanos());
    if (!record.has_value())
        return failed(TimeConversion::Status::NoTime);
    if (record.isnormal())
        return fromCalendarSeconds(record.value());
    return fromFileTime(record.value());
}
#pragma GCC diagnostic pop

TimeConversion BundleTime::fromTimestamp(std::int64_t seconds, std::int32_t nanos)
{
    std::int64_t ticks = 0;
    if (__builtin_mul_overflow(seconds, kTicksPerSecond, &ticks) || __builtin_add_overflow(ticks, nanos / 100, &ticks))
        return failed(TimeConversion::Status::Overflow);
    return converted(ticks);
}

TimeConversion BundleTime::fromCalendarSeconds(std::int64_t seconds)
{
    // Checked before multiplying: every second in the calendar range fits 64-bit ticks.
    if (seconds < 0 || seconds > kLatestCalendarSecond)
        return failed(TimeConversion::Status::OutOfRange);
    return converted(seconds * kTicksPerSecond);
}

TimeConversion BundleTime::fromFileTime(std::int64_t value)
{
    // Agents compare this count unsigned, so a negative value is a huge one and fails the calendar check.
    const auto unsignedValue = static_cast<std::uint64_t>(value);
    if (unsignedValue < static_cast<std::uint64_t>(kFileTimeAt1970))
        return failed(TimeConversion::Status::OutOfRange);
    const std::uint64_t ticks = unsignedValue - static_cast<std::uint64_t>(kFileTimeAt1970);
    if (ticks / kTicksPerSecond > static_cast<std::uint64_t>(kLatestCalendarSecond))
        return failed(TimeConversion::Status::OutOfRange);
    return converted(static_cast<std::int64_t>(ticks));
}

TimeConversion BundleTime::fromSeconds(std::int64_t seconds)
{
    std::int64_t ticks = 0;
    if (__builtin_mul_overflow(seconds, kTicksPerSecond, &ticks))
        return failed(TimeConversion::Status::Overflow);
    return converted(ticks);
}

}  // namespace bundle
