#pragma once

#include <string>

#include "events/stored/EventFilter.h"

namespace da
{

// The events whose ids the caller put into a table beforehand. Table and column must be plain
// identifiers.
class IdsTableJoinEventFilter : public EventFilter
{
public:
    IdsTableJoinEventFilter(std::string table, std::string column);

    void apply(EventFilterBuilder& builder) const override;

    const std::string& table() const noexcept { return m_table; }
    const std::string& column() const noexcept { return m_column; }

private:
    std::string m_table;
    std::string m_column;
};

}  // namespace da
