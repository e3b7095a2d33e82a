#include "events/stored/PathEventFilter.h"

#include <utility>

#include <fmt/format.h>

#include "db/PreparedStatement.h"
#include "events/sql/SqlText.h"
#include "events/stored/EventFilterBuilder.h"

namespace da
{

PathEventFilter::PathEventFilter(std::string path, bool include)
    : EventFilter(event_filter_kind::kPath), m_path(std::move(path)), m_include(include)
{
}

void PathEventFilter::apply(EventFilterBuilder& builder) const
{
    builder.addJoin("directories", "INNER JOIN directories ON events.dirId = directories.dirId");
    builder.addJoin("files", "INNER JOIN files ON events.fileId = files.fileId");
    // Rows keep the path below its location (the location is the row's kind), lower-cased where the
    // location asks for it; the console's text matches it as a part, in any case.
    std::string pattern = "%" + sql_common::escapeLikePattern(m_path) + "%";
    builder.addCondition(
        fmt::format("CONCAT(directories.dirName, files.fileName) COLLATE utf8mb4_general_ci {}LIKE ? ESCAPE '@'",
                    m_include ? "" : "NOT "),
        [pattern = std::move(pattern)](dbc::PreparedStatement& statement, std::uint32_t& position) {
            statement.setString(position++, pattern);
        });
}

}  // namespace da
