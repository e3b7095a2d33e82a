/*
 * Answers every file and directory lookup with an empty result, without looking at the name.
 */
#include "eventwriter/DummyFileDirCache.h"

namespace eventwriter
{

std::optional<std::int64_t> DummyFileDirCache::findFileId(std::u16string_view) const
{
    return std::nullopt;
}

std::optional<std::int64_t> DummyFileDirCache::findDirectoryId(std::u16string_view) const
{
    return std::nullopt;
}

}  // namespace eventwriter
