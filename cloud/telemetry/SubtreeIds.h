#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace groups
{

namespace subtree_detail
{

template <typename Entry>
const auto& childOf(const Entry& entry)
{
    // Children come as a map (key, node) or as a plain list of nodes.
    if constexpr (requires { entry.second; })
        return entry.second;
    else
        return entry;
}

}  // namespace subtree_detail

// Appends the ids of a group and of every group below it, depth first, a node before its descendants;
// siblings in the order of the node's children collection. What the list held before stays as it was.
//
// Works on any node type of the groups tree that offers getId() and getChildren() (a copy of its children,
// each a shared pointer, as a list or as a map's values), so that telemetry and the statements' callers walk
// the tree without linking the groups library. Each node's id and children are read under that node's own
// lock, one node at a time; no lock is held across the descent.
template <typename Node>
void collectSubtreeIds(std::vector<std::int32_t>& ids, const Node& node)
{
    ids.push_back(static_cast<std::int32_t>(node.getId()));
    const auto children = node.getChildren();
    for (const auto& entry : children)
    {
        const auto& child = subtree_detail::childOf(entry);
        if (child)
            collectSubtreeIds(ids, *child);
    }
}

}  // namespace groups
