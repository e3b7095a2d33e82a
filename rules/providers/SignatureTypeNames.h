#pragma once

#include <array>

#include "rules/providers/NamedIntegerValue.h"

namespace rules
{

// The names a rule may give a module's signature type and the stored values they stand for; "Unknown"
// and "Present" are one value.
inline constexpr std::array<NamedIntegerValue, 7> kSignatureTypeNames{{
    {u"Trusted", 90},
    {u"Valid", 80},
    {u"None", 70},
    {u"Adhoc", 75},
    {u"Invalid", 60},
    {u"Unknown", 50},
    {u"Present", 50},
}};

}  // namespace rules
