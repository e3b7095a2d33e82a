#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace updater
{
enum class InflateResult
{
    kDone,
    kCorrupt,
    kTooLarge,
};

// Decodes a gzip or deflate (zlib-wrapped, or raw as some servers send it) content coding, never holding more
// than limit decoded bytes: a small compressed body can announce a huge one.
InflateResult inflateBounded(std::string_view coded, bool gzip, std::uint64_t limit, std::string& decoded);

}  // namespace updater
