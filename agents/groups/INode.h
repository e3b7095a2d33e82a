#pragma once

#include "common/identifiers/MachineKey.h"

// A node of the computer-groups tree as the agents' channel sees it: computers and groups share one id
// space. Only what the control channel and the live terminal read.
class INode
{
public:
    virtual ~INode() = default;
    virtual int id() const = 0;
    // The computer's name and its UUID in the management console (nil when the console does not manage it).
    virtual const MachineKey& name() const = 0;
};
