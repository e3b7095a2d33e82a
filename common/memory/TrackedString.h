#pragma once

#include "common/memory/LoggingMemoryResource.h"

#include <string>

namespace utils
{

// Counter tags of the wide strings that hold process command lines and script contents.
struct ProcessInfoCommandLineTag
{
};

struct ScriptContentTag
{
};

}  // namespace utils

namespace vqalloc::track
{

// A wide string whose heap block is counted under Tag's allocation counter; text kept inside the
// string object itself costs nothing.
template <typename Tag>
using TrackedU16String = std::basic_string<char16_t, std::char_traits<char16_t>, LoggingAllocator<char16_t, Tag>>;

}  // namespace vqalloc::track
