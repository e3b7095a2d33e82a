#pragma once

#include <string>

#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid.hpp>

#include "db/access/GroupRecords.h"
#include "tasks/groups/GroupsCache.h"
#include "tasks/groups/Node.h"

namespace groupstest
{

inline boost::uuids::uuid uuid(const char* text)
{
    return boost::uuids::string_generator()(text);
}

inline da::NodeUuid tenant(const char* text)
{
    return da::NodeUuid(uuid(text));
}

inline da::NodeInfo key(const std::u16string& name, const char* uuidText = nullptr)
{
    return da::NodeInfo(name, uuidText ? uuid(uuidText) : boost::uuids::uuid{});
}

// Builds trees in a cache the way the managers do: nodes by addNode, links by the cache's setParent.
struct TreeBuilder
{
    groups::GroupsCache cache;
    int nextId = 1;

    groups::INodePtr group(const std::u16string& name, const groups::INodePtr& parent = nullptr, int locationType = 0,
                           da::NodeUuid tenantUuid = da::NodeUuid(), const char* uuidText = nullptr)
    {
        auto node = cache.addNode(key(name, uuidText), true, nextId++, locationType, tenantUuid);
        if (parent)
            cache.setParent(parent, node);
        return node;
    }

    groups::INodePtr machine(const std::u16string& name, const groups::INodePtr& parent = nullptr,
                             const char* uuidText = nullptr)
    {
        auto node = cache.addNode(key(name, uuidText), false, nextId++, 0, da::NodeUuid());
        if (parent)
            cache.setParent(parent, node);
        return node;
    }
};

}  // namespace groupstest
