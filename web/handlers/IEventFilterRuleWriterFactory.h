#pragma once

#include <memory>

class IReporting;

namespace events
{
class FileWriterBase;
}

namespace web
{

// Makes the writer that turns a module's stored events into an event-filter rule file; the rule
// generator lives in a layer the console's handlers may not reach.
class IEventFilterRuleWriterFactory
{
public:
    virtual ~IEventFilterRuleWriterFactory() = default;

    // A fresh writer logging to the sink, not yet open.
    virtual std::shared_ptr<events::FileWriterBase> makeWriter(IReporting& reporting) const = 0;
};

}  // namespace web
