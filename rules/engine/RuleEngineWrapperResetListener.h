#pragma once

namespace rules
{

// Told after the shared rule engine was replaced, for example to drop evaluators built on the old one.
// Called with no wrapper mutex held except the loader's; it must not load or mark the same wrapper.
class RuleEngineWrapperResetListener
{
public:
    virtual ~RuleEngineWrapperResetListener() = default;
    virtual void onEngineReplaced() = 0;
};

}  // namespace rules
