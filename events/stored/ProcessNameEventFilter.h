#pragma once

#include <string>

#include "events/stored/EventFilter.h"

namespace da
{

// Events of processes whose image file name contains (include) or does not contain the text; an empty
// name adds nothing.
class ProcessNameEventFilter : public EventFilter
{
public:
    ProcessNameEventFilter(std::string name, bool include);

    void apply(EventFilterBuilder& builder) const override;

    const std::string& name() const noexcept { return m_name; }
    bool include() const noexcept { return m_include; }

private:
    std::string m_name;
    bool m_include;
};

}  // namespace da
