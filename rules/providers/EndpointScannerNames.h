#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace rules
{

// The scanner modules of the agents' security product as rules may name them: a descriptive name
// and a short code per module, both meaning the module's number. Names are compared ignoring case.
bool findEndpointScannerCode(std::u16string_view name, std::int64_t& code);

// The number of names the table knows.
std::size_t endpointScannerNameCount() noexcept;

}  // namespace rules
