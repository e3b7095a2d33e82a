#pragma once

#include <memory>

#include "events/model/IEventsConsumer.h"

namespace groups
{
class INode;
}

namespace events
{

class IAlarmReporter;
class IStatefulComponentBase;

// The event store writer of one processing cycle of one computer, as the passes see it.
class IBatchWriter : public IEventsConsumer
{
public:
    enum class Pass
    {
        Modules = 1,
        All = 2,
    };

    virtual void setPass(Pass pass) = 0;
    // The part of the writer whose state is kept from one cycle of the computer to the next; null when
    // there is none.
    virtual IStatefulComponentBase* stateful() = 0;
};

// Builds a cycle's writer; alarm lines go to the reporter, which outlives the writer.
class IBatchWriterFactory
{
public:
    virtual ~IBatchWriterFactory() = default;
    virtual std::unique_ptr<IBatchWriter> createWriter(const std::shared_ptr<groups::INode>& node,
                                                       IAlarmReporter& alarmReporter) = 0;
};

}  // namespace events
