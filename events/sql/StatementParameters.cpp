/*
 * Binds optional values to a prepared statement, turning a missing one into a NULL of the matching
 * kind: binary for digests, text for strings. The digest binding moves the caller's position on by
 * three, so calls can be chained; the text binding takes its position by value and leaves
 * advancing to the caller.
 */
#include "events/sql/StatementParameters.h"

#include <string_view>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "db/PreparedStatement.h"

namespace sql_common
{

namespace
{

template <typename Digest>
void bindDigest(dbc::PreparedStatement& statement, std::uint32_t position, const std::optional<Digest>& digest)
{
    if (digest)
        statement.setBytes(position, digest->data(), digest->size());
    else
        statement.setNullBinary(position);
}

}  // namespace

void bindModuleHashParameters(dbc::PreparedStatement& statement, const utils::UniqueModuleIdentifier& module,
                              std::uint32_t& position)
{
    bindDigest(statement, position, module.sha256);
    bindDigest(statement, position + 1, module.sha1);
    bindDigest(statement, position + 2, module.sha1);
    position += 3;
}

void bindTruncatedOptionalWString(dbc::PreparedStatement& statement, std::uint32_t position,
                                  const std::optional<std::u16string>& text, std::size_t limit)
{
    if (!text)
    {
        statement.setNull(position);
        return;
    }
    std::u16string_view value = *text;
    if (value.size() > limit)
    {
        std::size_t kept = limit;
        // With limit 4 and a high surrogate at index 3, kept drops to 3. The kept > 0 test stops a
        // limit of 0 from indexing before the text.
        if (kept > 0 && value[kept - 1] >= 0xD800 && value[kept - 1] <= 0xDBFF)
            --kept;
        value = value.substr(0, kept);
    }
    statement.setWString(position, value);
}

}  // namespace sql_common
