#pragma once

#include <memory>

#include "db/groups/INode.h"

namespace groups
{

// What the agents' channel needs of the computer-groups manager: turning an agent's machine key into its
// computer id, and a computer id back into its key for log lines. The groups manager implements it.
class IMachineDirectory
{
public:
    // The kind the status route, the live terminal and the error route register new computers with.
    static constexpr int agentPollKind = 2;

    virtual ~IMachineDirectory() = default;
    // The computer's node, registering the computer with the given kind when the key is new; never empty.
    virtual std::shared_ptr<groups::INode> findOrAddMachine(const utils::MachineKey& key, int kind) = 0;
    // The computer's node when the key names it as it is: nothing to store, no wait for another computer's
    // registration, no database. Empty when findOrAddMachine would have work to do (a new computer, a key
    // that changes its node); a directory that cannot tell answers empty for every key.
    virtual std::shared_ptr<groups::INode> findKnownMachine(const utils::MachineKey&) { return nullptr; }
    // Empty when the id is unknown.
    virtual std::shared_ptr<groups::INode> findNode(int nodeId) = 0;
};

}  // namespace groups
