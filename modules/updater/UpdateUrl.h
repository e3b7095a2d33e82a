#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace updater
{
namespace protocol
{
constexpr std::uint32_t kNone = 0;
constexpr std::uint32_t kFtp = 1;
constexpr std::uint32_t kHttp = 3;
constexpr std::uint32_t kHttps = 4;
constexpr std::uint32_t kFile = 0x1001;
}  // namespace protocol

// An address split the way the downloads address servers: host with its port, the folder with a leading and a
// trailing '/', and the last part.
struct UpdateUrl
{
    std::uint32_t protocol = protocol::kNone;
    std::string host;
    std::string path;
    std::string fileName;
};

// False when the address has none of the prefixes "FTP://", "HTTP://", "HTTPS://" and "FILE:" (any case); share
// and drive paths are taken as "FILE:" addresses.
bool parseUrl(std::string_view address, UpdateUrl& url);

// A redirect target made into a full address: complete targets stay, "//host/..." takes the scheme of root,
// "/..." takes root and anything else is relative to base. Cut to capacity characters.
std::string resolveLocation(std::string_view location, std::string_view base, std::string_view root,
                            std::size_t capacity = 1024);

// Where the last body of an address is kept under base: host (its ':' made '_'), folders and file, then the
// suffix. Empty, "." and ".." segments are dropped, so a redirect's path never leaves base; an address that gives
// no path, or one longer than 259 characters, gives an empty path (no cached copy rather than a shared one).
std::filesystem::path localPathForUrl(const std::filesystem::path& base, std::string_view address,
                                      std::string_view suffix);

// The ETag and Last-Modified keys of an address: "VerFileETAG_" / "VerFileLastModified_" with host, path and file.
std::string etagKey(const UpdateUrl& url);
std::string lastModifiedKey(const UpdateUrl& url);

}  // namespace updater
