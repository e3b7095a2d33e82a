#pragma once

#include <optional>
#include <string>

#include <boost/uuid/uuid.hpp>

#include "common/serialization/ISerializer.h"

namespace utils
{

// Members whose value may be unknown: the name, then the value or a raw null.

template <typename T>
void writeOptionalNumber(ISerializer& serializer, const char* name, const std::optional<T>& value)
{
    serializer.writeName(name);
    if (value)
        serializer.writeNumber(*value);
    else
        serializer.writeRaw("null");
}

void writeOptionalText(ISerializer& serializer, const char* name, const std::optional<std::string>& value);

// The UUID as its quoted 36-character lower-case text.
void writeOptionalUuid(ISerializer& serializer, const char* name, const std::optional<boost::uuids::uuid>& value);

}  // namespace utils
