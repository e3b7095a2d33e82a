/*
 * Turns the rows of a blocked-modules result into BanHashInfo entries, with the binary digests as
 * hexadecimal text, and adds them behind whatever the output already holds.
 */
#include "db/access/BlockedModulesRows.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "common/utils/HexText.h"
#include "db/ResultSet.h"
#include "db/access/DigestColumn.h"

namespace da
{

namespace
{

// A missing digest gives an empty text, by which the caller below spots it.
template <std::size_t N>
std::string digestHex(dbc::ResultSet& rows, std::uint32_t column)
{
    const std::optional<std::array<std::uint8_t, N>> digest = readDigestColumn<N>(rows, column);
    return digest ? utils::toHexString(digest->data(), digest->size(), true) : std::string();
}

}  // namespace

void appendBlockedModulesRows(dbc::ResultSet& rows, std::vector<BanHashInfo>& out)
{
    while (rows.next())
    {
        BanHashInfo entry;
        entry.id = rows.getInt64(0);
        entry.sha1 = digestHex<20>(rows, 1);
        // Twenty bytes make 40 digits, so the zeros are as long as a real SHA-1. A missing SHA-256
        // stays empty.
        if (entry.sha1.empty())
            entry.sha1.assign(40, '0');
        entry.sha256 = digestHex<32>(rows, 2);
        entry.blocked = rows.getBool(3);
        entry.shouldClean = rows.getBool(4);
        out.push_back(std::move(entry));
    }
}

}  // namespace da
