/*
 * Derives both forms of a rule text, keeping the written one only where it differs.
 */
#include "rules/conditions/DualString.h"

#include "common/utils/TextConversion.h"

namespace rules
{

DualString splitDualString(std::u16string_view text)
{
    DualString value;
    value.lowered.assign(text);
    utils::toLowerInPlace(value.lowered);
    // "Foo" yields written "Foo" and lowered "foo"; "foo" leaves written empty.
    if (value.lowered != text)
        value.written.assign(text);
    return value;
}

}  // namespace rules
