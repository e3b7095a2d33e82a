#pragma once

#include <string>
#include <string_view>

namespace rules
{

// A rule text for a property that an event supplies either as written or lower-cased.
struct DualString
{
    // The text as written when lower-casing changes at least one unit; empty otherwise.
    std::u16string written;
    // The text lower-cased per UTF-16 unit.
    std::u16string lowered;

    // The text as the rule wrote it: `written` when set, else `lowered`.
    const std::u16string& effective() const noexcept { return written.empty() ? lowered : written; }
};

// Splits a rule text into its dual form.
DualString splitDualString(std::u16string_view text);

}  // namespace rules
