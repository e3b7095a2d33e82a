// Object identifiers of ASN1 elements as dotted text, and dotted text back to DER.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "corelib/pki/asn1/ASN1.h"

namespace corelib
{

namespace
{

// Walks the arcs of an identifier's value; the narrow form refuses what would not fit or ends early.
template <typename Emit>
bool walkOidArcs(const ByteArray& value, bool strict, Emit&& emit)
{
    if (value.IsEmpty())
        return false;
    const unsigned first = value.GetAt(0);
    unsigned x = first / 40;
    if (x > 2)
        x = 2;
    if (!emit(true, x, first - 40 * x))
        return false;
    std::uint32_t arc = 0;
    bool inArc = false;
    for (std::int64_t i = 1; i < value.GetLength(); ++i)
    {
        const std::uint8_t octet = value.GetAt(i);
        if (strict)
        {
            if (!inArc && octet == 0x80)
                return false;
            if (arc > 0x1FFFFFF)
                return false;
        }
        arc = (arc << 7) | (octet & 0x7Fu);
        inArc = true;
        if ((octet & 0x80) == 0)
        {
            if (!emit(false, arc, 0))
                return false;
            arc = 0;
            inArc = false;
        }
    }
    return !(strict && inArc);
}

template <typename Char>
bool formatOidInto(const ByteArray& value, bool strict, Char* buffer, std::uint64_t* length)
{
    if (length == nullptr)
        return false;
    std::uint64_t used = 0;
    const std::uint64_t capacity = *length;
    auto emit = [&](bool firstPiece, unsigned a, unsigned b) {
        char piece[100];
        const int written = firstPiece ? std::snprintf(piece, sizeof piece, "%u.%u", a, b)
                                       : std::snprintf(piece, sizeof piece, ".%u", a);
        if (written < 0)
            return false;
        const auto pieceLength = static_cast<std::uint64_t>(written);
        if (buffer != nullptr)
        {
            if (pieceLength >= capacity - used)
                return false;
            for (std::uint64_t i = 0; i < pieceLength; ++i)
                buffer[used + i] = static_cast<Char>(piece[i]);
            buffer[used + pieceLength] = 0;
        }
        used += pieceLength;
        return true;
    };
    if (buffer != nullptr && capacity == 0)
        return false;
    if (!walkOidArcs(value, strict, emit))
        return false;
    if (buffer == nullptr)
        *length = used;
    return true;
}

// Decimal as strtol reads it: leading blanks and a sign allowed, reading stops at the first other character.
bool readDecimal(const std::string& piece, long long* value)
{
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(piece.c_str(), &end, 10);
    if (errno == ERANGE)
        return false;
    *value = parsed;
    return true;
}

}  // namespace

bool ASN1::FormatOid(char* buffer, std::uint64_t* length) const noexcept
{
    return formatOidInto(m_value, true, buffer, length);
}

bool ASN1::FormatOidW(wchar_t* buffer, std::uint64_t* length) const noexcept
{
    return formatOidInto(m_value, false, buffer, length);
}

bool ASN1::GetOidText(std::string& text) const noexcept
{
    std::uint64_t length = 0;
    if (!FormatOid(nullptr, &length))
        return false;
    try
    {
        std::string filled(length + 1, '\0');
        std::uint64_t capacity = length + 1;
        if (!FormatOid(filled.data(), &capacity))
            return false;
        filled.resize(length);
        text = std::move(filled);
        return true;
    }
    catch (...)
    {
        return false;
    }
}

bool EncodeOid(const char* text, ByteArray& output) noexcept
{
    if (text == nullptr)
        return false;
    try
    {
        std::vector<std::string> pieces;
        const std::string whole(text);
        std::size_t start = 0;
        while (start <= whole.size())
        {
            const std::size_t dot = whole.find('.', start);
            const std::size_t end = dot == std::string::npos ? whole.size() : dot;
            if (end > start)
                pieces.push_back(whole.substr(start, end - start));
            if (dot == std::string::npos)
                break;
            start = dot + 1;
        }
        if (pieces.size() < 2)
            return false;
        long long first = 0;
        long long second = 0;
        if (!readDecimal(pieces[0], &first) || !readDecimal(pieces[1], &second) || first < 0 || first > 255 ||
            second < 0 || second > 255)
            return false;
        std::vector<std::uint8_t> contents;
        contents.push_back(static_cast<std::uint8_t>(40 * first + second));
        for (std::size_t i = 2; i < pieces.size(); ++i)
        {
            long long arc = 0;
            if (!readDecimal(pieces[i], &arc) || arc < INT32_MIN || arc > INT32_MAX)
                return false;
            // A negative arc keeps its 32-bit pattern, the value the signed parse gave.
            const auto value = static_cast<std::uint32_t>(static_cast<std::int32_t>(arc));
            std::uint8_t groups[5];
            int count = 0;
            std::uint32_t rest = value;
            do
            {
                groups[count++] = static_cast<std::uint8_t>(rest & 0x7F);
                rest >>= 7;
            } while (rest != 0);
            for (int g = count - 1; g >= 0; --g)
                contents.push_back(static_cast<std::uint8_t>(groups[g] | (g > 0 ? 0x80 : 0)));
        }
        if (contents.size() > 125)
            return false;
        auto* array = new (std::nothrow) ByteBuffer();
        if (array == nullptr)
            return false;
        if (!array->SetSize(static_cast<std::int64_t>(contents.size() + 2)))
        {
            delete array;
            return false;
        }
        (*array)[0] = 0x06;
        (*array)[1] = static_cast<unsigned char>(contents.size());
        std::memcpy(array->GetData() + 2, contents.data(), contents.size());
        if (!output.Attach(array))
        {
            delete array;
            return false;
        }
        return true;
    }
    catch (...)
    {
        return false;
    }
}

}  // namespace corelib
