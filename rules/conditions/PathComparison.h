#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "events/model/PrefixedPath.h"
#include "rules/providers/PropertyTypeView.h"

namespace rules
{

// Kinds 0, 64 and 256: a path without a known location.
constexpr bool isPlainPathKind(std::uint32_t kind) noexcept
{
    return kind == 0 || kind == 64 || kind == 256;
}

// Equal kinds, or both without location.
constexpr bool pathKindsCompatible(std::uint32_t a, std::uint32_t b) noexcept
{
    return a == b || (isPlainPathKind(a) && isPlainPathKind(b));
}

// The slash for the kinds 64-101 and 256-270, the backslash for all others.
constexpr char16_t pathKindSeparator(std::uint32_t kind) noexcept
{
    return (kind >= 64 && kind <= 101) || (kind >= 256 && kind <= 270) ? u'/' : u'\\';
}

// The property's text with its kind's separator in front when the kind names a location and the
// text does not already start with it: what a value without location is searched in.
std::u16string searchablePathText(const PathView& path);

// The path tests of rule conditions, P the property path, V the condition path. Exact per unit;
// no separator is translated.
bool pathIs(const PathView& p, const events::PrefixedPath& v);
bool pathStarts(const PathView& p, const events::PrefixedPath& v);
bool pathContains(const PathView& p, const events::PrefixedPath& v);
bool pathEnds(const PathView& p, const events::PrefixedPath& v);
bool pathIsEmpty(const PathView& p);

}  // namespace rules
