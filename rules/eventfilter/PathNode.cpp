#include "rules/eventfilter/PathNode.h"

#include <algorithm>
#include <utility>

namespace rules::event_filter
{
namespace
{

std::size_t firstSeparator(std::u16string_view path) noexcept
{
    return path.find_first_of(u"\\/");
}

}  // namespace

PathNode::PathNode()
{
    children.max_load_factor(1.0F);
    children.rehash(8);
}

void PathNode::insert(std::u16string_view path)
{
    ++hits;
    const std::size_t separator = firstSeparator(path);
    const std::u16string head(path.substr(0, separator));
    auto& child = children[head];
    if (!child)
        child = std::make_unique<PathNode>();
    if (separator == std::u16string_view::npos)
        ++child->hits;
    else
        child->insert(path.substr(separator + 1));
}

const PathNode* PathNode::find(std::u16string_view path) const
{
    const std::size_t separator = firstSeparator(path);
    if (const PathNode* child = findChild(path.substr(0, separator)))
    {
        if (separator == std::u16string_view::npos)
            return child;
        if (const PathNode* found = child->find(path.substr(separator + 1)))
            return found;
    }
    return path.empty() ? this : nullptr;
}

const PathNode* PathNode::findChild(std::u16string_view name) const
{
    const auto found = children.find(std::u16string(name));
    return found == children.end() ? nullptr : found->second.get();
}

std::vector<std::u16string> PathNode::sortedChildNames() const
{
    std::vector<std::pair<std::uint64_t, const std::u16string*>> ranked;
    ranked.reserve(children.size());
    for (const auto& [name, child] : children)
        ranked.emplace_back(child->hits, &name);
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::u16string> names;
    names.reserve(ranked.size());
    for (const auto& entry : ranked)
        names.push_back(*entry.second);
    return names;
}

std::vector<std::u16string> PathNode::allPaths() const
{
    std::vector<std::u16string> paths;
    collectPaths(std::u16string(), 0, paths);
    return paths;
}

void PathNode::collectPaths(const std::u16string& prefix, std::size_t depth, std::vector<std::u16string>& out) const
{
    if (!prefix.empty())
        out.push_back(prefix);
    for (const std::u16string& name : sortedChildNames())
    {
        const std::u16string childPath = depth == 0 ? name : prefix + u'\\' + name;
        children.at(name)->collectPaths(childPath, depth + 1, out);
    }
}

}  // namespace rules::event_filter
