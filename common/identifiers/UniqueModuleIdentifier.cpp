/*
 * Builds, writes, compares and hashes module identifiers in which either digest may be missing.
 * Text and JSON each have a factory that fills a default-constructed identifier, the first through
 * toDigest, the second through requiredMember. For output, serialize adds members to an object the
 * caller has opened, while writeHashes opens and closes its own.
 */
#include "common/identifiers/UniqueModuleIdentifier.h"

#include <algorithm>
#include <string>

#include <boost/functional/hash.hpp>
#include <fmt/format.h>

#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/json/JsonValue.h"
#include "common/serialization/ISerializer.h"
#include "common/utils/HexText.h"

namespace utils
{

namespace
{

template <std::size_t N>
std::array<std::uint8_t, N> toDigest(const std::string& bytes)
{
    // The copy takes N bytes without looking at the size, so the caller must check the length
    // first: 40 digits give the 20 bytes of a SHA-1.
    std::array<std::uint8_t, N> digest{};
    std::copy_n(bytes.begin(), N, digest.begin());
    return digest;
}

JsonValuePtr requiredMember(const JsonObject& object, std::string_view name)
{
    // A member holding a JSON null still has a value object and passes; an absent name does not.
    JsonValuePtr value = object.find(name);
    if (!value)
        throw JsonParserError(object.line(), fmt::format("The requested field can not be found: {}", name));
    return value;
}

}  // namespace

UniqueModuleIdentifier::UniqueModuleIdentifier(std::optional<Sha1Digest>&& sha1Digest,
                                               std::optional<Sha256Digest>&& sha256Digest)
    : sha1(std::move(sha1Digest)), sha256(std::move(sha256Digest))
{
    // Moving from an optional leaves it engaged, so the sources have to be reset explicitly to end
    // up empty.
    sha1Digest.reset();
    sha256Digest.reset();
}

UniqueModuleIdentifier::UniqueModuleIdentifier(const std::optional<Sha1Digest>& sha1Digest,
                                               const std::optional<Sha256Digest>& sha256Digest)
    : sha1(sha1Digest), sha256(sha256Digest)
{
}

UniqueModuleIdentifier UniqueModuleIdentifier::fromHexString(std::string_view text)
{
    UniqueModuleIdentifier id;
    if (text.size() == 40)
        id.sha1 = toDigest<20>(utils::fromHexString(text));
    else if (text.size() == 64)
        id.sha256 = toDigest<32>(utils::fromHexString(text));
    return id;
}

UniqueModuleIdentifier UniqueModuleIdentifier::fromJson(const JsonObject& object)
{
    // Both members are looked up before either is converted, so a missing one is reported ahead of
    // a malformed digest.
    const JsonValuePtr sha1Value = requiredMember(object, "sha1");
    const JsonValuePtr sha256Value = requiredMember(object, "sha256");
    UniqueModuleIdentifier id;
    id.sha256 = sha256Value->asOptionalSha256();
    id.sha1 = sha1Value->asOptionalSha1();
    return id;
}

void UniqueModuleIdentifier::serialize(ISerializer& serializer) const
{
    serializer.writeName("sha1");
    serializer.writeSha1(sha1.value_or(Sha1Digest{}));
    serializer.writeName("sha256");
    serializer.writeSha256(sha256.value_or(Sha256Digest{}));
}

bool UniqueModuleIdentifier::matches(const UniqueModuleIdentifier& other) const noexcept
{
    // One agreeing pair is enough, even when the other pair differs. Two empty identifiers compare
    // equal with == but do not match here.
    return (sha1 && other.sha1 && *sha1 == *other.sha1) || (sha256 && other.sha256 && *sha256 == *other.sha256);
}

void writeHashes(ISerializer& serializer, const UniqueModuleIdentifier& identifier)
{
    serializer.beginObject();
    serializer.writeName("sha1");
    if (identifier.sha1)
        serializer.writeSha1(*identifier.sha1);
    else
        serializer.writeRaw("null");
    serializer.writeName("sha256");
    if (identifier.sha256)
        serializer.writeSha256(*identifier.sha256);
    else
        serializer.writeRaw("null");
    serializer.endObject();
}

}  // namespace utils

std::size_t std::hash<utils::UniqueModuleIdentifier>::operator()(const utils::UniqueModuleIdentifier& id) const noexcept
{
    std::size_t seed = 0;
    // The presence flags go into the seed too, so a lone SHA-1 and a lone SHA-256 feed different
    // sequences.
    boost::hash_combine(seed, id.sha1.has_value());
    if (id.sha1)
        boost::hash_range(seed, id.sha1->begin(), id.sha1->end());
    boost::hash_combine(seed, id.sha256.has_value());
    if (id.sha256)
        boost::hash_range(seed, id.sha256->begin(), id.sha256->end());
    return seed;
}
