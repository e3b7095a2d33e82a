#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace events
{

// A reference to a process inside an event's description.
struct ProcessArgument
{
    std::string label;  // UTF-8, shown in the console
    std::int64_t processId = 0;

    bool operator==(const ProcessArgument&) const = default;
};

// A reference to a stored module inside an event's description.
struct ModuleArgument
{
    std::int64_t moduleId = 0;
    bool hasUrlOrigin = false;
    bool hasEmailOrigin = false;
    bool hasRdpclipOrigin = false;
    std::string label;  // UTF-8

    bool operator==(const ModuleArgument&) const = default;
};

// One piece of an event's description: text, a process or a module. The order of the alternatives
// is part of the stored form.
using EventArgument = std::variant<std::string, ProcessArgument, ModuleArgument>;
using EventArguments = std::vector<EventArgument>;

}  // namespace events
