#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace updater
{
struct UpdaterEngineOptions;

// The channel a record of a version file belongs to, from its section name's prefix.
namespace record_channel
{
constexpr std::int32_t kRegular = 0;
// A difference package from an installed build straight to the newest one ("CONTINUOUS_").
constexpr std::int32_t kContinuous = 1;
// A difference package that rebuilds an older full package for later use ("REVERSE_").
constexpr std::int32_t kReverse = 2;
// A package fetched ahead of its release, installed by no run ("PRELIMINARY_").
constexpr std::int32_t kPreliminary = 3;
}  // namespace record_channel

// Spread-control kinds of the downloads: version files and module packages are regular ones.
namespace spread_kind
{
constexpr std::uint32_t kRegular = 1;
constexpr std::uint32_t kSecond = 2;
}  // namespace spread_kind

// The channel name update requests carry: "devel", "pre-release" (channel 1), "deferred" (channel 2) or
// "production".
std::string channelName(const UpdaterEngineOptions& options);
// The record channel of a section name, compared without regard to case.
std::int32_t recordChannel(std::string_view sectionName);
// The section name without its channel prefix (the text after the first '_' of a prefixed name).
std::string_view withoutChannelPrefix(std::string_view sectionName);
// An empty server and "AUTOSELECT" (any case) mean: choose among the stored servers.
bool isAutoSelect(std::string_view server);
// The framework core's component: "000", or "mobile_000" for a "mobile_" name.
bool isCoreComponent(std::string_view name);
// Whether a download of the kind is spread: not when the host turned spreading off for all or for that kind.
bool spreadControlFlag(const UpdaterEngineOptions& options, std::uint32_t kind);
// The value of the "Korvan-Spread-Control" header: the flag, the channel name as its domain, and the CDN flag.
std::string spreadControlHeader(const UpdaterEngineOptions& options, std::uint32_t kind);

}  // namespace updater
