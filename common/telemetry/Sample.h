#pragma once

#include <chrono>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace telemetry
{

namespace detail
{

template <typename T>
struct SampleLimits
{
    static constexpr T max() noexcept { return std::numeric_limits<T>::max(); }
    static constexpr T lowest() noexcept { return std::numeric_limits<T>::lowest(); }
};

template <typename Rep, typename Period>
struct SampleLimits<std::chrono::duration<Rep, Period>>
{
    using D = std::chrono::duration<Rep, Period>;
    static constexpr D max() noexcept { return D(std::numeric_limits<Rep>::max()); }
    static constexpr D lowest() noexcept { return D(std::numeric_limits<Rep>::lowest()); }
};

}  // namespace detail

// Statistics over a stream of values: count, sum, minimum, maximum and mean. outFields selects which of
// them a report writes (bits: 1 counter, 2 sum, 4 min, 8 max, 16 avg); merging keeps it.
template <typename T>
struct Sample
{
    static constexpr int32_t Counter = 1;
    static constexpr int32_t Sum = 2;
    static constexpr int32_t Min = 4;
    static constexpr int32_t Max = 8;
    static constexpr int32_t Avg = 16;
    static constexpr int32_t DefaultOutFields = Max | Avg;

    // Integers average into a double; durations average into their own type.
    using Mean = std::conditional_t<std::is_integral_v<T>, double, T>;

    int64_t count = 0;
    T sum{};
    T min = detail::SampleLimits<T>::max();
    T max = detail::SampleLimits<T>::lowest();
    Mean mean{};
    int32_t outFields = DefaultOutFields;

    static Sample ofValue(T value)
    {
        Sample s;
        s.count = 1;
        s.sum = value;
        s.min = value;
        s.max = value;
        s.mean = Mean(value);
        return s;
    }

    void merge(const Sample& other)
    {
        count += other.count;
        sum += other.sum;
        if (other.min < min)
            min = other.min;
        if (other.max > max)
            max = other.max;
        if (count == 0)
            mean = Mean{};
        else if constexpr (std::is_integral_v<T>)
            mean = static_cast<double>(sum) / static_cast<double>(count);
        else
            mean = sum / static_cast<double>(count);
    }
};

}  // namespace telemetry
