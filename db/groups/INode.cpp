/*
 * Supplies the keys of the built-in groups and two helpers over the node tree. collectSubtree
 * lists a node and its descendants, parents first, and nearestGroupOrRoot picks a group for a
 * node, with the tree's root as the fallback.
 */
#include "db/groups/INode.h"

#include <iterator>
#include <utility>

#include <boost/uuid/string_generator.hpp>

#include "db/groups/IGroupsRoot.h"

namespace groups
{

namespace
{

da::NodeInfo builtInKey(const char16_t* name, const char* uuid)
{
    // string_generator throws on malformed text, so a mistyped uuid shows up at the first use of
    // its key, not at compile time.
    return da::NodeInfo(name, boost::uuids::string_generator()(uuid));
}

}  // namespace

const da::NodeInfo& rootKey()
{
    // Built once, on the first call, even when threads race; the returned reference stays valid
    // until static destruction.
    static const da::NodeInfo key = builtInKey(u"All", "00000000-0000-0000-7001-000000000001");
    return key;
}

const da::NodeInfo& unmanagedKey()
{
    static const da::NodeInfo key = builtInKey(u"Unmanaged", "0ca0614c-f6d2-4948-b79c-597f9d8e4549");
    return key;
}

const da::NodeInfo& lostAndFoundKey()
{
    static const da::NodeInfo key = builtInKey(u"Lost & Found", "00000000-0000-0000-7001-000000000002");
    return key;
}

std::vector<INodePtr> collectSubtree(const INodePtr& node, bool includeMachines)
{
    std::vector<INodePtr> result;
    if (!node)
        return result;
    // An explicit stack: a wide or deep tree never grows the thread's stack.
    std::vector<INodePtr> pending{node};
    while (!pending.empty())
    {
        INodePtr current = std::move(pending.back());
        pending.pop_back();
        if (includeMachines || current->isGroup())
            result.push_back(current);
        // Children are visited even when the node itself was left out of the result.
        const NodeChildren children = current->getChildren();
        std::vector<INodePtr> ordered;
        ordered.reserve(children.size());
        for (const auto& entry : children)
            ordered.push_back(entry.second);
        // Pushed in reverse because the stack pops from the back: children A, B, C go on as C, B,
        // A, so A and its whole subtree come out before B.
        pending.insert(pending.end(), std::make_move_iterator(ordered.rbegin()),
                       std::make_move_iterator(ordered.rend()));
    }
    return result;
}

INodePtr nearestGroupOrRoot(IGroupsRoot& tree, const INodePtr& node)
{
    // A null node and a node without a company group both end at the root.
    if (node)
    {
        if (INodePtr company = node->getCompanyGroup())
            return company;
    }
    return tree.getRoot();
}

}  // namespace groups
