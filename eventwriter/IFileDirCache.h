#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace eventwriter
{

// Ids of the most used file names and directory names, so that event rows can carry the id instead of
// the name. Read by every writer thread at once; never touches the database on a lookup. Callers cut
// names to the column widths (file 260, directory 330 UTF-16 units) before they ask.
class IFileDirCache
{
public:
    virtual ~IFileDirCache() = default;
    virtual std::optional<std::int64_t> findFileId(std::u16string_view name) const = 0;
    virtual std::optional<std::int64_t> findDirectoryId(std::u16string_view name) const = 0;
};

}  // namespace eventwriter
