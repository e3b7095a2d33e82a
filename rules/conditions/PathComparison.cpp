/*
 * Tests a property path against a rule's path by comparing location kinds first and then the
 * relative texts. A rule path without a location is instead searched for as plain text in contains
 * and ends tests.
 */
#include "rules/conditions/PathComparison.h"

using events::PrefixedPath;

namespace rules
{

std::u16string searchablePathText(const PathView& path)
{
    std::u16string text;
    const char16_t separator = pathKindSeparator(path.kind);
    // A located path "dir" of a backslash kind becomes "\dir", so a search for "\dir" also finds
    // the first component.
    if (!isPlainPathKind(path.kind) && !path.path.empty() && path.path.front() != separator)
        text.push_back(separator);
    text.append(path.path);
    return text;
}

bool pathIs(const PathView& p, const PrefixedPath& v)
{
    if (!pathKindsCompatible(p.kind, v.kind))
        return false;
    const std::u16string_view value = v.relativePath();
    std::u16string_view property = p.path;
    const char16_t separator = pathKindSeparator(v.kind);
    // A directory recorded with its trailing separator still equals the value written without one.
    if (!property.empty() && property.back() == separator && !value.empty() && value.back() != separator)
        property.remove_suffix(1);
    return property == value;
}

bool pathStarts(const PathView& p, const PrefixedPath& v)
{
    return pathKindsCompatible(p.kind, v.kind) && p.path.starts_with(v.relativePath());
}

bool pathContains(const PathView& p, const PrefixedPath& v)
{
    const std::u16string_view value = v.relativePath();
    if (value.empty())
        return pathKindsCompatible(p.kind, v.kind);
    if (isPlainPathKind(v.kind))
        return searchablePathText(p).find(value) != std::u16string::npos;
    // A value with a location is anchored at that location, so containing it means starting with
    // it.
    return pathStarts(p, v);
}

bool pathEnds(const PathView& p, const PrefixedPath& v)
{
    if (isPlainPathKind(v.kind))
        return std::u16string_view(searchablePathText(p)).ends_with(v.relativePath());
    // With a location the value is a whole path, so only equality can satisfy the test.
    return pathIs(p, v);
}

bool pathIsEmpty(const PathView& p)
{
    return isPlainPathKind(p.kind) && p.path.empty();
}

}  // namespace rules
