#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace utils
{
class ISerializer;
}
namespace utils
{

class JsonObject;

// An executable module named by its hashes: an optional SHA-1 and an optional SHA-256.
class UniqueModuleIdentifier
{
public:
    using Sha1Digest = std::array<std::uint8_t, 20>;
    using Sha256Digest = std::array<std::uint8_t, 32>;

    std::optional<Sha1Digest> sha1;
    std::optional<Sha256Digest> sha256;

    UniqueModuleIdentifier() = default;
    // Takes both digests; the sources are left empty.
    UniqueModuleIdentifier(std::optional<Sha1Digest>&& sha1Digest, std::optional<Sha256Digest>&& sha256Digest);
    UniqueModuleIdentifier(const std::optional<Sha1Digest>& sha1Digest,
                           const std::optional<Sha256Digest>& sha256Digest);

    // 40 hexadecimal digits give a SHA-1, 64 a SHA-256, any other length the empty identifier. A
    // character that is no digit throws std::runtime_error.
    static UniqueModuleIdentifier fromHexString(std::string_view text);

    // {"sha1": ..., "sha256": ...}: both members must exist; null or "" means absent. Throws
    // JsonParserError.
    static UniqueModuleIdentifier fromJson(const JsonObject& object);

    // Writes the members "sha1" and "sha256" into an object the caller has begun; a missing or
    // all-zero digest is written as null.
    void serialize(ISerializer& serializer) const;

    bool empty() const noexcept { return !sha1 && !sha256; }

    // True when both carry a SHA-1 and they agree, or both carry a SHA-256 and they agree.
    bool matches(const UniqueModuleIdentifier& other) const noexcept;

    friend bool operator==(const UniqueModuleIdentifier&, const UniqueModuleIdentifier&) = default;
};

// A whole object {"sha1": ..., "sha256": ...}.
void writeHashes(ISerializer& serializer, const UniqueModuleIdentifier& identifier);

}  // namespace utils

template <>
struct std::hash<utils::UniqueModuleIdentifier>
{
    std::size_t operator()(const utils::UniqueModuleIdentifier& id) const noexcept;
};
