#pragma once

#include "events/stored/EventFilter.h"

namespace da
{

// Drops the events of computers marked as removed.
class SqlRemovedMachinesFilter : public EventFilter
{
public:
    SqlRemovedMachinesFilter();

    void apply(EventFilterBuilder& builder) const override;
};

}  // namespace da
