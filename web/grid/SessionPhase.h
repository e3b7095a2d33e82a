#pragma once

#include <cstdint>

namespace json_generator
{

// Which statements of a query a builder is writing; it picks the phase texts of the columns.
enum class SessionPhase : std::int32_t
{
    None = 0,
    CreateSessionTable = 1,
    SelectIntoSession = 2,
    FetchUsingSession = 3,
    SelectIntoSessionCount = 4,
    ApplyAction = 5,
};

}  // namespace json_generator
