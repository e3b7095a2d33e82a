/*
 * Reads a digest column only when the stored value has exactly the digest's size, with one
 * template behind both readers that takes 20 or 32 bytes as its parameter.
 */
#include "eventwriter/DigestColumns.h"

#include <array>
#include <istream>
#include <memory>

#include "db/ResultSet.h"

namespace
{

template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> digestColumnRead(dbc::ResultSet& resultSet, std::uint32_t column)
{
    try
    {
        if (resultSet.isNull(column))
            return std::nullopt;
        std::unique_ptr<std::istream> stream = resultSet.getStream(column);
        if (!stream)
            return std::nullopt;
        // Seeking to the end measures the value before anything is copied, so a 32-byte value read
        // as a 20-byte digest is refused rather than cut short. A failed seek makes tellg return
        // -1, which can't equal N either.
        stream->seekg(0, std::ios::end);
        const std::streamoff length = stream->tellg();
        if (length != static_cast<std::streamoff>(N))
            return std::nullopt;
        stream->seekg(0, std::ios::beg);
        std::array<std::uint8_t, N> digest{};
        stream->read(reinterpret_cast<char*>(digest.data()), static_cast<std::streamsize>(N));
        if (!*stream || stream->gcount() != static_cast<std::streamsize>(N))
            return std::nullopt;
        return digest;
    }
    catch (const std::exception&)
    {
        return std::nullopt;
    }
}

}  // namespace

namespace dbc
{

std::optional<utils::UniqueModuleIdentifier::Sha1Digest> readSha1Column(ResultSet& resultSet, std::uint32_t column)
{
    return digestColumnRead<20>(resultSet, column);
}

std::optional<utils::UniqueModuleIdentifier::Sha256Digest> readSha256Column(ResultSet& resultSet, std::uint32_t column)
{
    return digestColumnRead<32>(resultSet, column);
}

}  // namespace dbc
