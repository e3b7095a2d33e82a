#pragma once

#include <cstdint>
#include <string>

namespace da
{

// One object as the console lists it beside a detection: its database id (-1 when unknown), its object
// type (the numbering of DatabaseObjectType) and the name it is shown under.
struct GenericObjectInfo
{
    std::int64_t id = 0;
    std::int32_t kind = 0;
    std::string name;

    friend bool operator==(const GenericObjectInfo&, const GenericObjectInfo&) = default;
};

}  // namespace da
