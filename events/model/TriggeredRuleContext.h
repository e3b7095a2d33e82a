#pragma once

#include "events/model/CloudData.h"
#include "events/model/ModuleSignType.h"

#include <boost/uuid/uuid.hpp>

#include <memory>
#include <optional>
#include <string>

namespace events
{

class BaseEvent;
struct ProcessInfo;

// Under what circumstances a rule matched.
struct TriggeredRuleContext
{
    std::shared_ptr<ProcessInfo> process;
    // A private clone of the triggering event, released through the clone's own deleter.
    std::shared_ptr<BaseEvent> triggeringEvent;
    std::optional<boost::uuids::uuid> alarmUuid;
    std::optional<cloudutils::CloudData> cloudData;
    std::optional<ModuleSignType> processSignType;
    std::optional<std::u16string> processSignerName;
    std::optional<bool> isOperationEvaluated;
    bool allowMultipleAlarmsPerProcess = false;
};

}  // namespace events
