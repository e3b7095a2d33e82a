/*
 * Answers which names are location prefixes and which kind each stands for, from the shared prefix
 * table plus the extra name %TEMP%. Both functions must treat %TEMP% alike, or a name accepted as
 * a prefix would have no kind.
 */
#include "tasks/search/LocationPrefixNames.h"

#include "events/model/LocationPrefixTable.h"

namespace tasks
{
namespace
{

// The temporary folder has two names; "%TEMP%" is kept as the kind of "%TMP%".
constexpr std::u16string_view kTempName = u"%TEMP%";
constexpr std::uint32_t kTempKind = 9;

}  // namespace

const std::set<std::u16string>& locationPrefixNames()
{
    static const std::set<std::u16string> names = [] {
        std::set<std::u16string> all;
        for (const events::LocationPrefix& row : events::LocationPrefixTable::rows())
            if (!row.prefix.empty())
                all.emplace(row.prefix);
        all.emplace(kTempName);
        return all;
    }();
    return names;
}

std::optional<std::uint32_t> locationKindOfPrefix(std::u16string_view name)
{
    // The table can hold rows with an empty prefix, and without this check an empty name would
    // match one of them.
    if (name.empty())
        return std::nullopt;
    if (name == kTempName)
        return kTempKind;
    for (const events::LocationPrefix& row : events::LocationPrefixTable::rows())
        if (row.prefix == name)
            return row.kind;
    return std::nullopt;
}

}  // namespace tasks
