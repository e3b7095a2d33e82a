#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "eventwriter/PathTokenReference.h"

namespace events
{
class PrefixedPath;
}  // namespace events

namespace eventwriter
{

// A path as the tables keep it: its location kind, the token of its directory and the token of its file
// name (either token may be empty).
struct PathTokens
{
    std::int32_t locationKind = 0;
    std::shared_ptr<PathTokenReference> directory;
    std::shared_ptr<PathTokenReference> fileName;

    // The directory part of a path: its relative path up to where the file name starts, separator
    // included.
    static std::u16string_view directoryPart(const events::PrefixedPath& path) noexcept;
    // The file-name part: the text after the last separator.
    static std::u16string_view fileNamePart(const events::PrefixedPath& path) noexcept;
};

}  // namespace eventwriter
