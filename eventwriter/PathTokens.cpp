#include "eventwriter/PathTokens.h"

#include "events/model/PrefixedPath.h"

using events::PrefixedPath;

namespace eventwriter
{

std::u16string_view PathTokens::directoryPart(const PrefixedPath& path) noexcept
{
    const std::u16string_view relative = path.relativePath();
    return relative.substr(0, relative.size() - path.fileName().size());
}

std::u16string_view PathTokens::fileNamePart(const PrefixedPath& path) noexcept
{
    return path.fileName();
}

}  // namespace eventwriter
