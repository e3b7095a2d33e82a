#pragma once

#include <filesystem>
#include <string>

namespace crashdump
{

inline constexpr const char* kNilMachineIdentifier = "00000000-0000-0000-0000-000000000000";

// The machine's identity in GUID form (8-4-4-4-12 upper-case hexadecimal digits) made from the 128-bit
// machine id that systemd keeps; the nil GUID text when that cannot be read or is not 32 hexadecimal digits.
std::string getMachineIdentifier(const std::filesystem::path& machineIdFile = "/etc/machine-id");

}  // namespace crashdump
