#include "common/vocabulary/tokens/JwsAlgorithm.h"

#include <istream>
#include <ostream>
#include <stdexcept>
#include <string>

namespace jws
{

std::optional<std::string_view> algorithmName(algorithm value)
{
    return algorithmNames.nameOf(value);
}

std::optional<algorithm> algorithmFromName(std::string_view name)
{
    return algorithmNames.valueOf(name);
}

bool isVerifiable(algorithm value)
{
    return value == algorithm::HS256 || value == algorithm::RS256;
}

std::optional<algorithm> verifiableAlgorithmFromName(std::string_view name)
{
    auto value = algorithmFromName(name);
    if (!value || !isVerifiable(*value))
        return std::nullopt;
    return value;
}

bool writeAlgorithmName(std::ostream& out, algorithm value)
{
    const auto previousMask = out.exceptions();
    const auto name = algorithmNames.nameOf(value);
    if (!name)
        throw std::out_of_range("invalid unordered_map<K, T> key");
    bool written = false;
    try
    {
        // Setting the mask on a stream that is already failed throws at once, which lands here too.
        out.exceptions(std::ios::badbit | std::ios::failbit);
        out << *name;
        written = !out.fail() && !out.bad();
    }
    catch (const std::ios::failure&)
    {
        written = false;
    }
    try
    {
        out.exceptions(previousMask);
    }
    catch (const std::ios::failure&)
    {
        // The caller asked for exceptions on a stream that is now bad; the result already says so.
    }
    return written;
}

std::ostream& operator<<(std::ostream& out, algorithm value)
{
    if (const auto name = algorithmNames.nameOf(value))
        out << *name;
    else
        out.setstate(std::ios::failbit);
    return out;
}

std::istream& operator>>(std::istream& in, algorithm& value)
{
    std::string word;
    if (!(in >> word))
        return in;
    if (const auto parsed = algorithmNames.valueOf(word))
        value = *parsed;
    else
        in.setstate(std::ios::failbit);
    return in;
}

}  // namespace jws
