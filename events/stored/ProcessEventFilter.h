#pragma once

#include <cstdint>

#include "events/stored/EventFilter.h"

namespace da
{

// Events of one process, or of the process and its descendants; process id 0 adds nothing. The
// descendants are followed generation by generation, each process once (parent links may form a cycle),
// at most as many generations as the builder's process depth.
class ProcessEventFilter : public EventFilter
{
public:
    ProcessEventFilter(std::int64_t processId, bool withDescendants);

    void apply(EventFilterBuilder& builder) const override;

    std::int64_t processId() const noexcept { return m_processId; }
    bool withDescendants() const noexcept { return m_withDescendants; }

private:
    std::int64_t m_processId;
    bool m_withDescendants;
};

}  // namespace da
