#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace events
{

// A group of computers as the computer-groups tree holds it; the root has no parent.
struct ComputerGroupNode
{
    std::u16string name;
    std::shared_ptr<const ComputerGroupNode> parent;
};

// A computer's place in the groups tree: its node's parent is the computer's own group.
struct ComputerNode
{
    std::shared_ptr<const ComputerGroupNode> parent;
};

// What computer information needs of the computer groups: a narrow view that the groups manager of the
// maintenance tasks answers, so that event processing does not link it.
class IComputerGroupsLookup
{
public:
    virtual ~IComputerGroupsLookup() = default;
    // Empty when the computer is unknown.
    virtual std::shared_ptr<const ComputerNode> findComputer(std::int32_t computerId) const = 0;
    // The computer's tags in sorted order; nothing when it has none recorded.
    virtual std::optional<std::set<std::u16string>> getComputerTags(std::int32_t computerId) const = 0;
};

}  // namespace events
