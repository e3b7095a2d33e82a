#pragma once

#include <memory>

#include "rules/engine/IEngine.h"
#include "rules/engine/RuleEngineWrapperResetListener.h"

namespace rules
{

// An engine that stands for another one it holds, so that the held engine can be replaced while the
// wrapper's users keep calling it.
class IRuleEngineWrapper : public IEngine
{
public:
    virtual bool hasEngine() const = 0;
    // Swaps the engine in, destroys the old one, then tells every listener that still exists.
    virtual void reset(std::unique_ptr<IEngine> engine) = 0;
    // Kept weakly: a listener that is gone is skipped.
    virtual void addResetListener(const std::weak_ptr<RuleEngineWrapperResetListener>& listener) = 0;
};

}  // namespace rules
