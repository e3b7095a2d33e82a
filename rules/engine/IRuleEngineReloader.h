#pragma once

namespace rules
{

// What a writer of rules or exclusions tells the server's rule engine: its rules are stale and the next
// use builds them afresh. Header-only, so that writers outside the rules library can hold it.
class IRuleEngineReloader
{
public:
    virtual ~IRuleEngineReloader() = default;
    virtual void markForReload() = 0;
};

}  // namespace rules
