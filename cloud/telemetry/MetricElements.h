#pragma once

#include <chrono>

#include "common/telemetry/Sample.h"

namespace telemetry
{

// Durations in metrics are seconds held in a double.
using Seconds = std::chrono::duration<double>;

// The last reported value.
template <typename T>
struct Value
{
    T value{};
};

// A running total.
template <typename T>
struct Counter
{
    T count{};
};

}  // namespace telemetry
