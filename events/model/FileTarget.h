#pragma once

#include "events/model/PrefixedPath.h"

#include <optional>
#include <string>

namespace events
{

// A rendering of a path made elsewhere; only the display text is ever read.
struct FileTargetDetails
{
    std::string text;  // UTF-8
};

// The path of a file, directory, registry key or device as an event holds it.
struct FileTarget
{
    FileTarget() = default;
    explicit FileTarget(PrefixedPath path) : path(std::move(path)) {}

    std::optional<FileTargetDetails> details;
    PrefixedPath path;
};

}  // namespace events
