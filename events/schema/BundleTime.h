#pragma once

#include <cstdint>

namespace pbEvents
{
class SetTimestampRecord;
}

namespace bundle
{

// Outcome of turning an agent's time into the server's 100-ns ticks since 1970-01-01 UTC.
struct TimeConversion
{
    enum class Status
    {
        Converted,   // ticks holds the time
        NoTime,      // the record carried neither form of time
        OutOfRange,  // a deprecated form outside 1970-01-01..3000-12-31: the bundle is set aside
        Overflow,    // the value does not fit 64-bit ticks at all: the record is refused
    };

    Status status = Status::NoTime;
    std::int64_t ticks = 0;

    bool converted() const noexcept { return status == Status::Converted; }
    friend bool operator==(const TimeConversion&, const TimeConversion&) = default;
};

// The time forms that agents send in bundles. Every multiplication is range-checked first: agents
// are outside input and a wrapped 64-bit product would silently become a plausible-looking time.
class BundleTime
{
public:
    // 1970-01-01 00:00 UTC counted in 100-ns intervals since 1601-01-01 00:00 UTC.
    static constexpr std::int64_t kFileTimeAt1970 = 116'444'736'000'000'000;
    // 3000-12-31 23:59:59 UTC in seconds since 1970: the last second the calendar conversion accepts.
    static constexpr std::int64_t kLatestCalendarSecond = 32'535'215'999;

    // The time of a SetTimestampRecord: `timestamp` when present, else `value` read by `isnormal`.
    static TimeConversion fromRecord(const pbEvents::SetTimestampRecord& record);

    // google.protobuf.Timestamp: seconds * 10^7 + nanos / 100 (truncating toward zero). Any
    // calendar range is accepted; only results that do not fit 64 bits are refused (Overflow).
    static TimeConversion fromTimestamp(std::int64_t seconds, std::int32_t nanos);

    // The deprecated `value` with `isnormal` true: seconds since 1970, inside the calendar range.
    static TimeConversion fromCalendarSeconds(std::int64_t seconds);

    // The deprecated `value` with `isnormal` false: 100-ns intervals since 1601, compared unsigned,
    // inside the calendar range.
    static TimeConversion fromFileTime(std::int64_t value);

    // A plain count of seconds since 1970 (for example the deprecated e-mail receive time of module
    // metadata): no calendar check, only the 64-bit range.
    static TimeConversion fromSeconds(std::int64_t seconds);
};

}  // namespace bundle
