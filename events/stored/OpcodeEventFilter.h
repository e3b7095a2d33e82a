#pragma once

#include <cstdint>
#include <vector>

#include "events/stored/EventFilter.h"

namespace da
{

// Events whose operation code is (include) or is not among the codes; no codes, no condition.
class OpcodeEventFilter : public EventFilter
{
public:
    // The codes are kept sorted, each once.
    OpcodeEventFilter(std::vector<std::uint8_t> codes, bool include);

    void apply(EventFilterBuilder& builder) const override;

    const std::vector<std::uint8_t>& codes() const noexcept { return m_codes; }
    bool include() const noexcept { return m_include; }

private:
    std::vector<std::uint8_t> m_codes;
    bool m_include;
};

}  // namespace da
