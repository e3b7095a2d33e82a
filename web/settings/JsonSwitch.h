#pragma once

#include "common/serialization/ISerializer.h"

namespace web
{

// A switch as JSON true or false (the serializer's numbers would write 1 and 0).
inline void writeSwitch(utils::ISerializer& json, bool value)
{
    json.writeBool(value);
}

}  // namespace web
