#pragma once

namespace rules
{

// The server's rule engine: compiled rules and exclusions that events are evaluated against. Its
// operations are declared by the engine itself; the wrappers here only own, swap and lend it.
class IEngine
{
public:
    virtual ~IEngine() = default;
};

}  // namespace rules
