/*
 * Lets the console client's results travel as std::error_code under a category of their own.
 */
#pragma once

#include <string>
#include <system_error>

namespace console
{

// The console client's error codes.
enum class TALISOBrokwireError : int
{
    // Must stay 0: std::error_code converts to false only for 0, whatever the category.
    Success = 0,
    Error = 1,
    FA2NeededProvisioningRequestMissing = 2,
    FA2NeededProvisioningRequest = 3,
    FA2Needed = 4,
    WrongCredentials = 5,
};

class TALISOBrokwireErrorCategory : public std::error_category
{
public:
    const char* name() const noexcept override;
    std::string message(int value) const override;

    static const TALISOBrokwireErrorCategory& instance() noexcept;
};

std::error_code makeTalisoBrokwireErrorCode(int value) noexcept;

}  // namespace console
