#pragma once

#include <cstdint>

#include "events/stored/EventFilter.h"

namespace da
{

// Events of the processes whose image is the module.
class ModuleEventFilter : public EventFilter
{
public:
    explicit ModuleEventFilter(std::int64_t moduleId);

    void apply(EventFilterBuilder& builder) const override;

    std::int64_t moduleId() const noexcept { return m_moduleId; }

private:
    std::int64_t m_moduleId;
};

}  // namespace da
