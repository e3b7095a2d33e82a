#pragma once

#include <string>

namespace crashdump
{

inline constexpr const char* kNilMachineIdentifier = "00000000-0000-0000-0000-000000000000";

// The machine's identity sent with every dump: the runtime's identifier of the preferred network adapter's
// hardware address in GUID form, or the nil GUID text when no adapter gives one.
std::string getMachineIdentifier();

}  // namespace crashdump
