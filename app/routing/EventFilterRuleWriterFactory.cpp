/*
 * Gives the web layer a rule generator behind the general file-writer type, a new one for each
 * call.
 */
#include "app/routing/EventFilterRuleWriterFactory.h"

#include "events/export/FileWriterBase.h"
#include "rules/eventfilter/Generator.h"

namespace application
{

std::shared_ptr<events::FileWriterBase> EventFilterRuleWriterFactory::makeWriter(IReporting& reporting) const
{
    return std::make_shared<rules::event_filter::Generator>(reporting);
}

}  // namespace application
