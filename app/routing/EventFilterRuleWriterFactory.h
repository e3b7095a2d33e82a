#pragma once

#include <memory>

#include "web/handlers/IEventFilterRuleWriterFactory.h"

namespace application
{

// The console's event-filter rule downloads, written by the rules' own generator.
class EventFilterRuleWriterFactory final : public web::IEventFilterRuleWriterFactory
{
public:
    std::shared_ptr<events::FileWriterBase> makeWriter(IReporting& reporting) const override;
};

}  // namespace application
