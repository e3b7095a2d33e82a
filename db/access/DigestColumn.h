#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "common/utils/HexText.h"
#include "db/ResultSet.h"

namespace da
{

// A digest column of exactly N bytes; NULL or a stored value of another length is no digest.
template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> readDigestColumn(dbc::ResultSet& rows, std::uint32_t column)
{
    if (rows.isNull(column))
        return std::nullopt;
    const std::string bytes = rows.getString(column);
    if (bytes.size() != N)
        return std::nullopt;
    std::array<std::uint8_t, N> digest{};
    for (std::size_t i = 0; i < N; ++i)
        digest[i] = static_cast<std::uint8_t>(bytes[i]);
    return digest;
}

// A digest column read as bytes into the digest, whatever the stored length; empty for NULL.
template <typename Digest>
std::optional<Digest> getOptionalDigest(dbc::ResultSet& rows, std::uint32_t column)
{
    if (rows.isNull(column))
        return std::nullopt;
    Digest digest{};
    rows.getBytes(column, digest.data(), digest.size());
    return digest;
}

// The digest column as lower-case hex; no digest as all zeros, which an exclusion can still name.
template <std::size_t N>
std::string readDigestColumnHex(dbc::ResultSet& rows, std::uint32_t column)
{
    const std::array<std::uint8_t, N> digest =
        readDigestColumn<N>(rows, column).value_or(std::array<std::uint8_t, N>{});
    return utils::toHexString(digest.data(), digest.size(), true);
}

}  // namespace da
