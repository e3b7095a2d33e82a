#pragma once

#include <string>

#include "events/stored/EventFilter.h"

namespace da
{

// Events whose path contains (include) or does not contain the text.
class PathEventFilter : public EventFilter
{
public:
    PathEventFilter(std::string path, bool include);

    void apply(EventFilterBuilder& builder) const override;

    const std::string& path() const noexcept { return m_path; }
    bool include() const noexcept { return m_include; }

private:
    std::string m_path;
    bool m_include;
};

}  // namespace da
