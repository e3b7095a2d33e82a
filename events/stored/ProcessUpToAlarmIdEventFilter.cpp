/*
 * Restricts an events query to the ids tied to one alarm, by joining a derived table of event ids
 * rather than adding a condition. The derived table is a UNION of two or three selects, so an id
 * found by more than one of them appears once and its event is not repeated.
 */
#include "events/stored/ProcessUpToAlarmIdEventFilter.h"

#include <string>
#include <utility>

#include <fmt/format.h>

#include "db/PreparedStatement.h"
#include "db/statements/SqlIdentifier.h"
#include "events/stored/EventFilterBuilder.h"

namespace da
{

ProcessUpToAlarmIdEventFilter::ProcessUpToAlarmIdEventFilter(std::int32_t alarmId, bool sameEventOnly,
                                                             std::optional<std::string> unionTable)
    : EventFilter(event_filter_kind::kProcessUpToAlarmId),
      m_alarmId(alarmId),
      m_sameEventOnly(sameEventOnly),
      m_unionTable(std::move(unionTable))
{
}

void ProcessUpToAlarmIdEventFilter::apply(EventFilterBuilder& builder) const
{
    // One of the two texts holds an OR, so the join puts it in parentheses; without them the OR
    // would bypass the alarm id test in front of it.
    const std::string inner = m_sameEventOnly ? "events.eventId = alarms.event_id OR events.opcode IN (201,203)"
                                              : "events.eventId <= alarms.event_id";
    // Checked, since it goes into the text.
    const std::string unionPart =
        m_unionTable ? fmt::format("UNION SELECT * FROM {}", dbc::SqlIdentifier(*m_unionTable).name()) : "";
    // Copied for the lambda, which then does not need this filter to be alive when the statement
    // is bound.
    const std::int32_t alarmId = m_alarmId;
    // Its values are bound with the joins', ahead of every condition's, as the join stands first.
    builder.addJoin(
        "alarms",
        fmt::format("RIGHT JOIN (SELECT events.eventId FROM events LEFT JOIN alarms ON (alarms.process_id = "
                    "events.process AND alarms.client_id = events.client) WHERE alarms.id = ? AND ({}) "
                    "UNION SELECT events.eventId FROM events LEFT JOIN alarms ON (alarms.event_id = "
                    "events.eventId) WHERE alarms.id = ? AND events.opcode = {} {} ) E ON (E.eventId "
                    "= events.eventId)",
                    inner, 6, unionPart),
        [alarmId](dbc::PreparedStatement& statement, std::uint32_t& position) {
            // Bound twice, once for each "alarms.id = ?" in the join's text, leaving position at
            // the next free parameter.
            statement.setInt32(position++, alarmId);
            statement.setInt32(position++, alarmId);
        });
}

}  // namespace da
