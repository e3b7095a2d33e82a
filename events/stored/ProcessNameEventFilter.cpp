/*
 * Narrows an events query by text in the file name of the process's image. It joins events to
 * processes and those to module files, then adds one LIKE condition whose pattern is bound later,
 * once the statement exists.
 */
#include "events/stored/ProcessNameEventFilter.h"

#include <utility>

#include <fmt/format.h>

#include "db/PreparedStatement.h"
#include "events/sql/SqlText.h"
#include "events/stored/EventFilterBuilder.h"

namespace da
{

ProcessNameEventFilter::ProcessNameEventFilter(std::string name, bool include)
    : EventFilter(event_filter_kind::kProcessName), m_name(std::move(name)), m_include(include)
{
}

void ProcessNameEventFilter::apply(EventFilterBuilder& builder) const
{
    if (m_name.empty())
        return;
    builder.addJoin("processes", "LEFT JOIN processes ON events.process = processes.processId");
    builder.addJoin("modules_file", "LEFT JOIN modules_file ON processes.fileId = modules_file.mfId");
    // Only the two outer % are meant as wildcards. The escaping has to use @, the ESCAPE character
    // the condition names.
    std::string pattern = "%" + sql_common::escapeLikePattern(m_name) + "%";
    builder.addCondition(
        fmt::format("modules_file.mfName COLLATE utf8mb4_general_ci {}LIKE ? ESCAPE '@'", m_include ? "" : "NOT "),
        [pattern = std::move(pattern)](dbc::PreparedStatement& statement, std::uint32_t& position) {
            statement.setString(position++, pattern);
        });
}

}  // namespace da
