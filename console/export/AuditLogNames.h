#pragma once

#include <cstdint>
#include <string_view>

namespace audit_log
{

// The name of a server-settings category (0 to 12) as the audit export writes it in the detail "Setting";
// any other number is "(Unknown)", the name of category 0.
std::string_view settingsCategoryName(std::int32_t category) noexcept;

// The name of an incident object's DatabaseObjectType (0 to 4) as the audit export writes it in the detail
// "ObjectType"; any other value is the empty text.
std::string_view incidentObjectTypeName(std::uint32_t objectType) noexcept;

}  // namespace audit_log
