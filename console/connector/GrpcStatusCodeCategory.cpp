/*
 * Lets a std::error_code carry a gRPC status code and finds its message by table lookup.
 */
#include "console/connector/GrpcStatusCodeCategory.h"

#include <array>
#include <string>

namespace console
{

namespace
{

// The position is the mapping: the name of code n stands at index n + 1, so entries must not be
// reordered.
constexpr std::array<const char*, 18> kStatusCodeNames = {
    "DO_NOT_USE",          "OK",        "CANCELLED",      "UNKNOWN",           "INVALID_ARGUMENT",
    "DEADLINE_EXCEEDED",   "NOT_FOUND", "ALREADY_EXISTS", "PERMISSION_DENIED", "RESOURCE_EXHAUSTED",
    "FAILED_PRECONDITION", "ABORTED",   "OUT_OF_RANGE",   "UNIMPLEMENTED",     "INTERNAL",
    "UNAVAILABLE",         "DATA_LOSS", "UNAUTHENTICATED"};

class GrpcStatusCodeCategoryImp final : public std::error_category
{
public:
    const char* name() const noexcept override { return "GrpcStatusCodeCategory"; }

    std::string message(int value) const override
    {
        // The table starts at -1 (DO_NOT_USE).
        if (value < -1 || value > 16)
            return "UNKNOWN";
        // Value 14 reads index 15, "UNAVAILABLE".
        return kStatusCodeNames[static_cast<std::size_t>(value + 1)];
    }
};

}  // namespace

const std::error_category& GrpcStatusCodeCategory() noexcept
{
    // Error categories compare by address, so every caller has to get this one instance.
    static const GrpcStatusCodeCategoryImp category;
    return category;
}

}  // namespace console
