#pragma once

#include "eventwriter/IFileDirCache.h"

namespace eventwriter
{

// The cache of writers that have no upload handler behind them: it never knows a name, so every name
// is written as text and resolved by the database.
class DummyFileDirCache : public IFileDirCache
{
public:
    std::optional<std::int64_t> findFileId(std::u16string_view name) const override;
    std::optional<std::int64_t> findDirectoryId(std::u16string_view name) const override;
};

}  // namespace eventwriter
