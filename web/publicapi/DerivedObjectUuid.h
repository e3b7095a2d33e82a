#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <boost/uuid/uuid.hpp>

#include "common/json/JsonValue.h"

namespace api_helper
{

// The kind byte of a derived object UUID: the object's type number.
namespace derived_kind
{
inline constexpr std::uint8_t Executable = 0;
inline constexpr std::uint8_t Process = 4;
inline constexpr std::uint8_t Incident = 13;
inline constexpr std::uint8_t Comment = 23;
}  // namespace derived_kind

// The UUID under which the public API shows an object the database knows only by a 64-bit id: the id's
// bytes spread around the version and variant bytes, then the kind byte.
boost::uuids::uuid derivedObjectUuid(std::int64_t id, std::uint8_t kind);
std::string derivedObjectUuidText(std::int64_t id, std::uint8_t kind);
// The id a derived UUID carries, or nothing when the UUID is not one of that kind.
std::optional<std::int64_t> derivedObjectId(const boost::uuids::uuid& uuid, std::uint8_t kind);

// Sets uuidMember to the derived UUID of idMember's value (null for a null id); no id member, nothing.
void writeDerivedUuid(utils::JsonValue& object, std::uint8_t kind, std::string_view idMember,
                      std::string_view uuidMember);
// The same for every object element of the reply's "entities".
void writeDerivedUuids(utils::JsonValue& reply, std::uint8_t kind, std::string_view idMember,
                       std::string_view uuidMember);

}  // namespace api_helper
