#pragma once

#include "db/groups/INode.h"

namespace groups
{

// The root of the computer-groups tree: all the rule-to-SQL translation asks of the groups manager, so
// that it sees no more of the manager than that.
class IGroupsRoot
{
public:
    virtual ~IGroupsRoot() = default;

    virtual groups::INodePtr getRoot() = 0;
};

}  // namespace groups
