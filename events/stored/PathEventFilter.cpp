#include "events/stored/PathEventFilter.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "common/utils/TextConversion.h"
#include "db/PreparedStatement.h"
#include "events/model/PrefixedPath.h"
#include "events/sql/SqlText.h"
#include "events/stored/EventFilterBuilder.h"

namespace da
{

namespace
{
constexpr const char* kStoredPathMatch =
    "CONCAT(directories.dirName, files.fileName) COLLATE utf8mb4_general_ci LIKE ? ESCAPE '@'";
}

PathEventFilter::PathEventFilter(std::string path, bool include)
    : EventFilter(event_filter_kind::kPath), m_path(std::move(path)), m_include(include)
{
}

void PathEventFilter::apply(EventFilterBuilder& builder) const
{
    builder.addJoin("directories", "INNER JOIN directories ON events.dirId = directories.dirId");
    builder.addJoin("files", "INNER JOIN files ON events.fileId = files.fileId");
    // Rows keep the path below its location (the location is the row's kind, "%WINDIR%" and the like),
    // lower-cased where the location asks for it. The console's text matches a part of that, in any case;
    // a text that starts with a location's name matches the paths of that location from their start.
    std::string contained = "%" + sql_common::escapeLikePattern(m_path) + "%";
    const events::PrefixedPath located =
        events::PrefixedPath::fromFullPath(utils::toWideReplacing(m_path), events::PrefixedPath::AnyPlatform);
    std::string condition = fmt::format("({})", kStoredPathMatch);
    std::optional<std::string> fromLocation;
    if (located.kind != 0)
    {
        condition += fmt::format(" OR (events.locationKind = {} AND {})", located.kind, kStoredPathMatch);
        fromLocation = sql_common::escapeLikePattern(utils::toUtf8(located.relativePath())) + "%";
    }
    if (!m_include)
        condition = fmt::format("NOT ({})", condition);
    builder.addCondition(condition, [contained = std::move(contained), fromLocation = std::move(fromLocation)](
                                        dbc::PreparedStatement& statement, std::uint32_t& position) {
        statement.setString(position++, contained);
        if (fromLocation)
            statement.setString(position++, *fromLocation);
    });
}

}  // namespace da
