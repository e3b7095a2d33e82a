#pragma once

#include "db/groups/INode.h"
#include "events/stored/EventFilter.h"

namespace da
{

// Events of one computer, or of every computer in a group's subtree.
class GroupEventFilter : public EventFilter
{
public:
    explicit GroupEventFilter(groups::INodePtr node);

    void apply(EventFilterBuilder& builder) const override;

    const groups::INodePtr& node() const noexcept { return m_node; }

private:
    groups::INodePtr m_node;
};

}  // namespace da
