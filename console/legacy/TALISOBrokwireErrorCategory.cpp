/*
 * Gives the console client's integer codes a std::error_code form whose text is the enumerator's
 * name.
 */
#include "console/legacy/TALISOBrokwireErrorCategory.h"

namespace console
{

const char* TALISOBrokwireErrorCategory::name() const noexcept
{
    return "TALISOBrokwireErrorCategory";
}

std::string TALISOBrokwireErrorCategory::message(int value) const
{
    switch (static_cast<TALISOBrokwireError>(value))
    {
    case TALISOBrokwireError::Success:
        return "Success";
    case TALISOBrokwireError::FA2NeededProvisioningRequestMissing:
        return "FA2NeededProvisioningRequestMissing";
    case TALISOBrokwireError::FA2NeededProvisioningRequest:
        return "FA2NeededProvisioningRequest";
    case TALISOBrokwireError::FA2Needed:
        return "FA2Needed";
    case TALISOBrokwireError::WrongCredentials:
        return "WrongCredentials";
    case TALISOBrokwireError::Error:
    // Values are not checked when a code is made, so unknown ones end here: 5 gives
    // "WrongCredentials", 42 gives "Error".
    default:
        return "Error";
    }
}

const TALISOBrokwireErrorCategory& TALISOBrokwireErrorCategory::instance() noexcept
{
    // Categories compare by address, so codes match only while they all share this object. Its
    // initialisation is thread-safe.
    static const TALISOBrokwireErrorCategory category;
    return category;
}

std::error_code makeTalisoBrokwireErrorCode(int value) noexcept
{
    return std::error_code(value, TALISOBrokwireErrorCategory::instance());
}

}  // namespace console
