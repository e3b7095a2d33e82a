#pragma once

#include "events/pipeline/IComputerGroupsLookup.h"

namespace groups
{
class IGroupsManager;
}  // namespace groups

namespace groups
{

// What event processing reads of the groups model: a computer's chain of groups (nearest first, by name)
// and its tags, answered from the groups manager at the moment of the call.
class ComputerGroupsLookup : public events::IComputerGroupsLookup
{
public:
    explicit ComputerGroupsLookup(IGroupsManager& manager) : m_manager(manager) {}

    std::shared_ptr<const events::ComputerNode> findComputer(std::int32_t computerId) const override;
    std::optional<std::set<std::u16string>> getComputerTags(std::int32_t computerId) const override;

private:
    IGroupsManager& m_manager;
};

}  // namespace groups
