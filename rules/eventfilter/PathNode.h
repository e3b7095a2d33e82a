#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace rules::event_filter
{

// One segment of a tree of paths in which every node counts the paths that pass through or end at it.
// Backslash and slash both separate segments; the tree keeps no separator, and segment names are
// compared exactly. The root stands for the empty path and counts every path inserted.
class PathNode
{
public:
    PathNode();

    // Adds one path below this node: every node on its way, this one included, counts it once. A
    // path that ends with a separator ends in a child with the empty name.
    void insert(std::u16string_view path);
    // The node of a path relative to this node, or null; the empty path is this node unless it has a
    // child with the empty name.
    const PathNode* find(std::u16string_view path) const;
    const PathNode* findChild(std::u16string_view name) const;
    // The children's names, most hits first (equal hits in no particular order).
    std::vector<std::u16string> sortedChildNames() const;
    // Every path below this node, relative to it, in pre-order with children by sortedChildNames,
    // separated by backslashes.
    std::vector<std::u16string> allPaths() const;

    std::uint64_t hits = 0;
    std::unordered_map<std::u16string, std::unique_ptr<PathNode>> children;

private:
    void collectPaths(const std::u16string& prefix, std::size_t depth, std::vector<std::u16string>& out) const;
};

}  // namespace rules::event_filter
