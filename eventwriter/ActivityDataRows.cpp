#include "eventwriter/ActivityDataRows.h"

#include "eventwriter/SqlValueRenderer.h"

namespace eventwriter
{

std::vector<std::u16string_view> AmsiScriptRecord::fragments() const
{
    std::vector<std::u16string_view> pieces;
    std::u16string_view rest = script.text();
    while (!rest.empty())
    {
        std::size_t length = sql_values::keptLengthKeepingPairs(rest, kAmsiFragmentWidth);
        // A lone high surrogate at the very start would give an empty piece and never end.
        if (length == 0)
            length = 1;
        pieces.push_back(rest.substr(0, length));
        rest.remove_prefix(length);
    }
    return pieces;
}

}  // namespace eventwriter
