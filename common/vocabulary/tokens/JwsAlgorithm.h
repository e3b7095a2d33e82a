#pragma once

#include "common/vocabulary/NameTable.h"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string_view>

namespace jws
{

// Signing algorithm of the server's own tokens; the names are JWS "alg" header values.
enum class algorithm : std::int32_t
{
    none = 0,
    HS256 = 1,
    RS256 = 2,
};

inline constexpr auto algorithmNames = vocabulary::makeNameTable<algorithm>({
    {algorithm::none, "none"},
    {algorithm::HS256, "HS256"},
    {algorithm::RS256, "RS256"},
});

std::optional<std::string_view> algorithmName(algorithm value);
std::optional<algorithm> algorithmFromName(std::string_view name);

// Whether a signature made with this algorithm can be checked at all. "none" carries no signature,
// so a token that names it must never pass verification, whatever a header or a setting says.
bool isVerifiable(algorithm value);

// The algorithm a token verifier may use for an "alg" header text: unknown names and "none" give
// nothing, so the caller refuses the token.
std::optional<algorithm> verifiableAlgorithmFromName(std::string_view name);

// Writes the algorithm's name as the token header's "alg" member. The stream is made to throw on a
// bad state; an algorithm without a name raises std::out_of_range, and a failing stream gives false.
bool writeAlgorithmName(std::ostream& out, algorithm value);

// Stream forms, so that a lexical cast of an unknown value fails with a bad-cast error naming both
// types rather than writing a number.
std::ostream& operator<<(std::ostream& out, algorithm value);
std::istream& operator>>(std::istream& in, algorithm& value);

}  // namespace jws
