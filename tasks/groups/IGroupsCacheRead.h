#pragma once

#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "db/groups/INode.h"

namespace groups
{

// Lookups in one computer-groups tree; every operation locks the cache for its duration.
class IGroupsCacheRead
{
public:
    virtual ~IGroupsCacheRead() = default;
    // By UUID when the key has one that is cached; else the first node without UUID whose name matches
    // ignoring case; else empty.
    virtual groups::INodePtr findByKey(const da::NodeInfo& key) const = 0;
    // A nil UUID always gives empty.
    virtual groups::INodePtr findByUuid(const boost::uuids::uuid& uuid) const = 0;
    virtual groups::INodePtr findById(int id) const = 0;
    // Every node whose name equals the argument ignoring case.
    virtual std::vector<groups::INodePtr> findAllByName(const std::u16string& name) const = 0;
    virtual groups::INodePtr findCompanyGroupByTenant(const da::NodeUuid& tenant) const = 0;
};

}  // namespace groups
