/*
 * Interprets texts that describe a database server. A version text is cut into up to three numbers
 * plus a MariaDB flag, and the redo log check then compares those; the recovery model check stands
 * alone.
 */
#include "events/sql/SqlText.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <locale>
#include <tuple>
#include <vector>

namespace sql_common
{

namespace
{

std::uint16_t readPiece(std::string_view piece)
{
    // strtol needs a terminated string, which a view does not guarantee.
    const std::string text(piece);
    // strtol sets errno on overflow but does not reset it on success.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || errno == ERANGE || value < INT_MIN || value > INT_MAX)
        return 0;
    // Keeps the low 16 bits, so 65537 becomes 1 and -1 becomes 65535.
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & 0xFFFF);
}

bool containsMariaDb(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower.find("mariadb") != std::string::npos;
}

}  // namespace

DottedVersion parseDottedVersion(std::string_view text)
{
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    // The limit of three matches the three fields filled below.
    while (start <= text.size() && pieces.size() < 3)
    {
        const std::size_t dot = text.find('.', start);
        const std::size_t end = dot == std::string_view::npos ? text.size() : dot;
        // Skips empty pieces, so "8..0.30" still reads as 8, 0, 30.
        if (end > start)
            pieces.push_back(text.substr(start, end - start));
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    DottedVersion version;
    std::uint16_t* fields[] = {&version.major, &version.minor, &version.patch};
    for (std::size_t i = 0; i < pieces.size(); ++i)
        *fields[i] = readPiece(pieces[i]);
    // Searches the whole text, since the name may follow the third number.
    version.mariaDb = containsMariaDb(text);
    return version;
}

bool usesRedoLogCapacity(const DottedVersion& version) noexcept
{
    // Compares field by field: 8.0.29 is below the limit, 8.4.0 above it.
    return !version.mariaDb && std::tie(version.major, version.minor, version.patch) >= std::make_tuple(8, 0, 30);
}

bool isSimpleRecoveryModel(std::string_view text)
{
    constexpr std::string_view simple = "Simple";
    // Equal lengths are required first, as std::equal is given no end for the second text.
    if (text.size() != simple.size())
        return false;
    const std::locale locale;
    return std::equal(text.begin(), text.end(), simple.begin(),
                      [&](char a, char b) { return std::toupper(a, locale) == std::toupper(b, locale); });
}

}  // namespace sql_common
