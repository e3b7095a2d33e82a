#include "platform/modules/DigestManifestVerifier.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include <openssl/evp.h>

namespace korvan_modules_framework
{
namespace
{
// Module files are small; anything beyond this is not a module and is not hashed.
constexpr std::uint64_t kMaxModuleFileSize = 512ull * 1024 * 1024;
constexpr std::uint64_t kMaxManifestSize = 4ull * 1024 * 1024;

int hexValue(char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
}  // namespace

Sha256Digest sha256Of(const std::uint8_t* data, std::size_t size)
{
    Sha256Digest digest{};
    unsigned int length = 0;
    static const std::uint8_t kEmpty = 0;
    EVP_Digest(data != nullptr ? data : &kEmpty, size, digest.data(), &length, EVP_sha256(), nullptr);
    return digest;
}

std::optional<std::vector<std::uint8_t>> readWholeFile(const std::filesystem::path& file, std::uint64_t maxSize)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info
    {
    };
    std::optional<std::vector<std::uint8_t>> result;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) <= maxSize)
    {
        std::vector<std::uint8_t> bytes;
        std::uint8_t buffer[65536];
        bool failed = false;
        for (;;)
        {
            const ssize_t count = ::read(fd, buffer, sizeof(buffer));
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0)
            {
                failed = true;
                break;
            }
            if (count == 0)
                break;
            if (bytes.size() + static_cast<std::size_t>(count) > maxSize)
            {
                failed = true;
                break;
            }
            bytes.insert(bytes.end(), buffer, buffer + count);
        }
        if (!failed)
            result = std::move(bytes);
    }
    ::close(fd);
    return result;
}

std::filesystem::path openedFilePath(int descriptor)
{
    return std::filesystem::path("/proc/self/fd") / std::to_string(descriptor);
}

DigestManifestVerifier::DigestManifestVerifier(std::filesystem::path manifest) : m_manifest(std::move(manifest)) {}

std::optional<std::set<Sha256Digest>> DigestManifestVerifier::parseManifest(const std::string& text)
{
    std::set<Sha256Digest> digests;
    std::string_view rest(text);
    while (!rest.empty())
    {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.find_first_not_of(" \t") == std::string_view::npos || line.front() == '#')
            continue;
        // "<digest>  <name>" or "<digest> *<name>" as sha256sum writes them.
        if (line.size() < 66 || line[64] != ' ' || (line[65] != ' ' && line[65] != '*'))
            return std::nullopt;
        Sha256Digest digest{};
        for (std::size_t index = 0; index < digest.size(); ++index)
        {
            const int high = hexValue(line[2 * index]);
            const int low = hexValue(line[2 * index + 1]);
            if (high < 0 || low < 0)
                return std::nullopt;
            digest[index] = static_cast<std::uint8_t>(high * 16 + low);
        }
        digests.insert(digest);
    }
    return digests;
}

bool DigestManifestVerifier::verifyContent(const std::uint8_t* data, std::size_t size) const
{
    const auto manifestBytes = readWholeFile(m_manifest, kMaxManifestSize);
    if (!manifestBytes)
        return false;
    const auto digests = parseManifest(std::string(manifestBytes->begin(), manifestBytes->end()));
    return digests && digests->count(sha256Of(data, size)) != 0;
}

bool DigestManifestVerifier::verifyFile(const std::filesystem::path& file, std::uint32_t /*flags*/) const
{
    const auto bytes = readWholeFile(file, kMaxModuleFileSize);
    return bytes && verifyContent(bytes->data(), bytes->size());
}

bool DigestManifestVerifier::verifyOpenedFile(int descriptor, const std::filesystem::path& /*file*/) const
{
    const auto bytes = readWholeFile(openedFilePath(descriptor), kMaxModuleFileSize);
    return bytes && verifyContent(bytes->data(), bytes->size());
}

}  // namespace korvan_modules_framework
