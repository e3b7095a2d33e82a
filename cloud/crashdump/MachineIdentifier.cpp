#include "cloud/crashdump/MachineIdentifier.h"

#include "corelib/runtime/MachineId.h"
#include "corelib/runtime/Utf8Codec.h"

namespace crashdump
{

std::string getMachineIdentifier()
{
    // The uploader's room for the identifier; physical adapters are not preferred and no earlier identifier
    // is kept.
    char16_t buffer[48] = {};
    corelib::getMachineId(buffer, sizeof buffer / sizeof buffer[0], false, nullptr, nullptr);
    return corelib::wideToUtf8(buffer);
}

}  // namespace crashdump
