#include "common/serialization/OptionalMembers.h"

#include "common/utils/UuidText.h"

namespace utils
{

void writeOptionalText(ISerializer& serializer, const char* name, const std::optional<std::string>& value)
{
    serializer.writeName(name);
    if (value)
        serializer.writeString(*value);
    else
        serializer.writeRaw("null");
}

void writeOptionalUuid(ISerializer& serializer, const char* name, const std::optional<boost::uuids::uuid>& value)
{
    serializer.writeName(name);
    if (value)
        serializer.writeRaw("\"" + toUuidString(*value) + "\"");
    else
        serializer.writeRaw("null");
}

}  // namespace utils
