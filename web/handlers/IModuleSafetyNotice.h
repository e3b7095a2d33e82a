#pragma once

#include "common/identifiers/UniqueModuleIdentifier.h"

namespace web
{

// Told when the console changes modules' safe flags. What keeps module knowledge and what reaches the
// agents live above the web library; the application connects them.
class IModuleSafetyNotice
{
public:
    virtual ~IModuleSafetyNotice() = default;

    // The module's safe flag or its targets changed: what is cached about it is stale.
    virtual void moduleSafetyChanged(const utils::UniqueModuleIdentifier& module) = 0;
    // A marking request ended: the agents are to fetch the safe flags again.
    virtual void safeFlagsChanged() = 0;
};

}  // namespace web
