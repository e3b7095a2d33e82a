#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vq::server::connect_integration
{

// The page size of a list call: the requested one, 100 when none is asked for, at most the largest batch
// the server hands out (ServerKorvanConnectGrpc.MaximumBatchSize), so that one call cannot make the
// server read and hold an unbounded number of records.
std::uint32_t clampPageSize(std::uint32_t requested, std::uint32_t maximumBatchSize) noexcept;

// The page token: standard base64, without '=' padding, of "<last id>;<page size>".
std::string makePageToken(std::uint32_t pageSize, std::int64_t lastId);

// The last id of a token made for this page size; nothing for a token made for another page size, a
// padded one, or any text that makePageToken would not have written.
std::optional<std::int64_t> checkPageToken(std::string_view token, std::uint32_t pageSize);

// The delta token: standard base64, without '=' padding, of the last id delivered ("-1" before the first).
std::string makeDeltaToken(std::int64_t lastId);

// The last id of a delta token; nothing for a text that makeDeltaToken would not have written.
std::optional<std::int64_t> parseDeltaToken(std::string_view token);

}  // namespace vq::server::connect_integration
