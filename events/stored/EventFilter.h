#pragma once

#include <cstdint>

#include "db/PreparedStatementMemory.h"

namespace dbc
{
class ISqlStatementsHandler;
}  // namespace dbc

namespace dbc
{
class Connection;
}

namespace da
{

class EventFilterBuilder;

// One condition of a stored-event read. Each filter adds its own pieces (joins, a condition, the
// values its condition binds, or the page) to the one query the builders assemble; its kind, fixed per
// class, orders the filters of a set and with them the joins, conditions and bound values.
class EventFilter
{
public:
    explicit EventFilter(std::int32_t kind) noexcept : m_kind(kind) {}
    virtual ~EventFilter() = default;

    // Adds the filter's pieces. Database errors (a filter that runs statements while it applies) reach
    // the caller.
    virtual void apply(EventFilterBuilder& builder) const = 0;
    // A ready-made count statement for a set of this filter alone; empty when the filter has none.
    virtual dbc::PreparedStatementPtr countStatement(dbc::Connection& connection,
                                                     const dbc::ISqlStatementsHandler& statements) const;
    // How many rows the filter lets through at most; 0 when it cannot tell.
    virtual std::uint64_t estimatedRows() const;

    std::int32_t kind() const noexcept { return m_kind; }

protected:
    EventFilter(const EventFilter&) = default;
    EventFilter& operator=(const EventFilter&) = default;

private:
    std::int32_t m_kind;
};

// The kinds of the filter classes, in apply order.
namespace event_filter_kind
{
inline constexpr std::int32_t kId = 0;
inline constexpr std::int32_t kDate = 1;
inline constexpr std::int32_t kGroup = 2;
inline constexpr std::int32_t kOpcode = 3;
inline constexpr std::int32_t kAccessibleMachines = 4;
inline constexpr std::int32_t kModule = 5;
inline constexpr std::int32_t kProcess = 6;
inline constexpr std::int32_t kPath = 7;
inline constexpr std::int32_t kRange = 8;
inline constexpr std::int32_t kProcessName = 9;
inline constexpr std::int32_t kProcessUpToAlarmId = 10;
inline constexpr std::int32_t kIdsTableJoin = 11;
inline constexpr std::int32_t kRemovedMachines = 12;
}  // namespace event_filter_kind

}  // namespace da
