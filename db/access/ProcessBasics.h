#pragma once

#include <cstdint>
#include <string>

namespace da
{

// What the incident graph needs of a stored process: its id, operating-system id and module.
struct ProcessBasics
{
    std::int64_t processId = 0;
    std::int32_t systemProcessId = 0;
    std::int64_t moduleId = 0;
    std::string moduleName;
};

}  // namespace da
