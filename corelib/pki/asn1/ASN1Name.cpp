// X.501 names of ASN1 elements as display text and as a matchable form.
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "corelib/pki/asn1/ASN1.h"

namespace corelib
{

namespace
{

struct AttributeShortName
{
    std::uint8_t length;
    std::uint8_t oid[10];
    const wchar_t* name;
};

// Searched in this order; identifiers as their DER value octets.
constexpr AttributeShortName kAttributeShortNames[] = {
    {3, {0x55, 0x04, 0x03}, L"CN"},
    {3, {0x55, 0x04, 0x07}, L"L"},
    {3, {0x55, 0x04, 0x0A}, L"O"},
    {3, {0x55, 0x04, 0x0B}, L"OU"},
    {9, {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x01}, L"E"},
    {3, {0x55, 0x04, 0x06}, L"C"},
    {3, {0x55, 0x04, 0x08}, L"S"},
    {3, {0x55, 0x04, 0x09}, L"STREET"},
    {3, {0x55, 0x04, 0x0C}, L"T"},
    {3, {0x55, 0x04, 0x2A}, L"G"},
    {3, {0x55, 0x04, 0x2B}, L"I"},
    {3, {0x55, 0x04, 0x04}, L"SN"},
    {3, {0x55, 0x04, 0x05}, L"SERIALNUMBER"},
    {10, {0x09, 0x92, 0x26, 0x89, 0x93, 0xF2, 0x2C, 0x64, 0x01, 0x19}, L"DC"},
    {3, {0x55, 0x04, 0x0D}, L"Description"},
    {3, {0x55, 0x04, 0x11}, L"PostalCode"},
    {3, {0x55, 0x04, 0x12}, L"POBox"},
    {3, {0x55, 0x04, 0x14}, L"Phone"},
    {3, {0x55, 0x04, 0x18}, L"X21Address"},
    {3, {0x55, 0x04, 0x2E}, L"dnQualifier"},
    {10, {0x09, 0x92, 0x26, 0x89, 0x93, 0xF2, 0x2C, 0x64, 0x01, 0x01}, L"UID"},
};

constexpr std::uint64_t kFirstNameCapacity = 256;
constexpr std::uint64_t kLastNameCapacity = 4096;
constexpr std::uint64_t kMatchValueCapacity = 512;

// Decodes UTF-8 into malloc'd wide text; a malformed sequence gives U+FFFD for its first octet.
wchar_t* utf8ToWideText(const std::uint8_t* bytes, std::size_t length) noexcept
{
    auto* text = static_cast<wchar_t*>(std::malloc((length + 1) * sizeof(wchar_t)));
    if (text == nullptr)
        return nullptr;
    std::size_t out = 0;
    for (std::size_t i = 0; i < length;)
    {
        const std::uint8_t lead = bytes[i];
        std::uint32_t code = 0xFFFD;
        std::size_t extra = 0;
        std::uint32_t minimum = 0;
        if (lead < 0x80)
        {
            code = lead;
        }
        else if ((lead & 0xE0) == 0xC0)
        {
            code = lead & 0x1Fu;
            extra = 1;
            minimum = 0x80;
        }
        else if ((lead & 0xF0) == 0xE0)
        {
            code = lead & 0x0Fu;
            extra = 2;
            minimum = 0x800;
        }
        else if ((lead & 0xF8) == 0xF0)
        {
            code = lead & 0x07u;
            extra = 3;
            minimum = 0x10000;
        }
        bool valid = lead < 0x80 || extra > 0;
        if (extra > 0)
        {
            for (std::size_t k = 1; valid && k <= extra; ++k)
            {
                if (i + k >= length || (bytes[i + k] & 0xC0) != 0x80)
                    valid = false;
                else
                    code = (code << 6) | (bytes[i + k] & 0x3Fu);
            }
            if (valid && (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)))
                valid = false;
        }
        if (!valid)
        {
            text[out++] = static_cast<wchar_t>(0xFFFD);
            ++i;
            continue;
        }
        text[out++] = static_cast<wchar_t>(code);
        i += 1 + extra;
    }
    text[out] = L'\0';
    return text;
}

// Big-endian UTF-16 units, pairs of surrogates joined; a last odd octet is ignored.
wchar_t* bmpToWideText(const std::uint8_t* bytes, std::size_t length) noexcept
{
    const std::size_t units = length / 2;
    auto* text = static_cast<wchar_t*>(std::malloc((units + 1) * sizeof(wchar_t)));
    if (text == nullptr)
        return nullptr;
    std::size_t out = 0;
    for (std::size_t i = 0; i < units; ++i)
    {
        std::uint32_t unit = (std::uint32_t{bytes[2 * i]} << 8) | bytes[2 * i + 1];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units)
        {
            const std::uint32_t low = (std::uint32_t{bytes[2 * i + 2]} << 8) | bytes[2 * i + 3];
            if (low >= 0xDC00 && low <= 0xDFFF)
            {
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        text[out++] = static_cast<wchar_t>(unit);
    }
    text[out] = L'\0';
    return text;
}

// Teletex text is taken octet for octet as Latin-1, the platform's stand-in for the system code page.
wchar_t* latin1ToWideText(const std::uint8_t* bytes, std::size_t length) noexcept
{
    auto* text = static_cast<wchar_t*>(std::malloc((length + 1) * sizeof(wchar_t)));
    if (text == nullptr)
        return nullptr;
    for (std::size_t i = 0; i < length; ++i)
        text[i] = static_cast<wchar_t>(bytes[i]);
    text[length] = L'\0';
    return text;
}

bool needsQuotes(const wchar_t* text)
{
    const std::size_t length = std::wcslen(text);
    if (length == 0)
        return false;
    if (text[0] == L' ' || text[length - 1] == L' ')
        return true;
    return std::wcspbrk(text, L",+\"\\<>;") != nullptr;
}

bool appendQuote(wchar_t* buffer, std::uint64_t capacity)
{
    const std::size_t length = std::wcslen(buffer);
    if (length + 2 > capacity)
        return false;
    buffer[length] = L'"';
    buffer[length + 1] = L'\0';
    return true;
}

}  // namespace

std::int32_t AppendWideChecked(wchar_t* buffer, std::uint64_t capacity, const wchar_t* text) noexcept
{
    const std::size_t length = std::wcslen(buffer);
    const std::size_t adding = std::wcslen(text);
    if (length + adding + 1 > capacity)
        return 34;
    std::wmemcpy(buffer + length, text, adding + 1);
    return 0;
}

const wchar_t* ASN1::GetAttributeShortName() const noexcept
{
    for (const AttributeShortName& row : kAttributeShortNames)
    {
        if (m_value.EqualsBytes(row.length, row.oid))
            return row.name;
    }
    return nullptr;
}

bool ASN1::GetOidTextW(wchar_t** text) const noexcept
{
    if (text == nullptr)
        return false;
    std::uint64_t length = 0;
    if (!FormatOidW(nullptr, &length))
        return false;
    auto* fresh = static_cast<wchar_t*>(std::malloc((length + 1) * sizeof(wchar_t)));
    if (fresh == nullptr)
        return false;
    std::uint64_t capacity = length + 1;
    if (!FormatOidW(fresh, &capacity))
    {
        std::free(fresh);
        return false;
    }
    std::free(*text);
    *text = fresh;
    return true;
}

bool ASN1::AppendValueText(wchar_t* buffer, std::uint64_t capacity, bool quote) const noexcept
{
    if (buffer == nullptr)
        return false;
    const std::uint8_t* bytes = m_value.GetData();
    std::size_t length = static_cast<std::size_t>(m_value.GetLength());
    if (m_tag == 0x1E)
    {
        if (length == 0)
            return true;
        wchar_t* text = bmpToWideText(bytes, length);
        if (text == nullptr)
            return false;
        const bool fits = AppendWideChecked(buffer, capacity, text) == 0;
        std::free(text);
        return fits;
    }
    if (bytes != nullptr)
    {
        const void* zero = std::memchr(bytes, 0, length);
        if (zero != nullptr)
            length = static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - bytes);
    }
    if (length == 0)
        return appendQuote(buffer, capacity) && appendQuote(buffer, capacity);
    wchar_t* text = m_tag == 0x14 ? latin1ToWideText(bytes, length) : utf8ToWideText(bytes, length);
    if (text == nullptr)
        return false;
    const bool quoted = quote && needsQuotes(text);
    const bool fits = (!quoted || appendQuote(buffer, capacity)) && AppendWideChecked(buffer, capacity, text) == 0 &&
                      (!quoted || appendQuote(buffer, capacity));
    std::free(text);
    return fits;
}

namespace
{

// One attempt at the display text within a capacity; false when it does not fit.
bool writeName(ASN1* name, wchar_t* buffer, std::uint64_t capacity, bool reverse)
{
    const std::int64_t rdns = name->GetChildCount();
    for (std::int64_t n = 0; n < rdns; ++n)
    {
        ASN1* rdn = name->GetChild(reverse ? rdns - 1 - n : n);
        const std::int64_t attributes = rdn->GetChildCount();
        for (std::int64_t a = 0; a < attributes; ++a)
        {
            ASN1* attribute = rdn->GetChild(a);
            if (attribute->GetChildCount() < 2)
                continue;
            const wchar_t* shortName = attribute->GetChild(0)->GetAttributeShortName();
            if (AppendWideChecked(buffer, capacity, shortName != nullptr ? shortName : L"OID.Unknown") != 0)
                return false;
            if (std::wcslen(buffer) + 2 > capacity)
                return false;
            AppendWideChecked(buffer, capacity, L"=");
            if (!attribute->GetChild(1)->AppendValueText(buffer, capacity, true))
                return false;
            if (a + 1 < attributes && AppendWideChecked(buffer, capacity, L", ") != 0)
                return false;
        }
        if (n + 1 < rdns && AppendWideChecked(buffer, capacity, L", ") != 0)
            return false;
    }
    return true;
}

}  // namespace

bool FormatNameW(ASN1* name, wchar_t** text, bool reverse) noexcept
{
    if (text == nullptr)
        return false;
    *text = nullptr;
    if (name == nullptr)
        return false;
    for (std::uint64_t capacity = kFirstNameCapacity; capacity <= kLastNameCapacity; capacity *= 2)
    {
        auto* buffer = static_cast<wchar_t*>(std::malloc(capacity * sizeof(wchar_t)));
        if (buffer == nullptr)
            return false;
        buffer[0] = L'\0';
        if (writeName(name, buffer, capacity, reverse))
        {
            *text = buffer;
            return true;
        }
        std::free(buffer);
    }
    return false;
}

std::int32_t MatchName(ASN1* name, const NameMatchList* list) noexcept
{
    if (name == nullptr || list == nullptr || list->count == 0 || list->pairs == nullptr || name->GetChildCount() == 0)
        return NameMatchNothingToCompare;
    auto* statuses = static_cast<std::int32_t*>(std::calloc(list->count, sizeof(std::int32_t)));
    auto* value = static_cast<wchar_t*>(std::malloc(kMatchValueCapacity * sizeof(wchar_t)));
    wchar_t* dotted = nullptr;
    auto done = [&](std::int32_t result) {
        std::free(statuses);
        std::free(value);
        std::free(dotted);
        return result;
    };
    if (statuses == nullptr || value == nullptr)
        return done(NameMatchOutOfMemory);
    bool unlisted = false;
    const std::int64_t rdns = name->GetChildCount();
    for (std::int64_t n = 0; n < rdns; ++n)
    {
        ASN1* rdn = name->GetChild(n);
        if (rdn->GetChildCount() == 0)
            return done(NameMatchMalformed);
        ASN1* attribute = rdn->GetChild(0);
        if (attribute->GetChildCount() < 2)
            return done(NameMatchMalformed);
        const wchar_t* attributeName = attribute->GetChild(0)->GetAttributeShortName();
        if (attributeName == nullptr)
        {
            if (!attribute->GetChild(0)->GetOidTextW(&dotted))
                return done(NameMatchMalformed);
            attributeName = dotted;
        }
        value[0] = L'\0';
        if (!attribute->GetChild(1)->AppendValueText(value, kMatchValueCapacity, false))
            return done(NameMatchMalformed);
        bool listed = false;
        for (std::uint32_t i = 0; i < list->count; ++i)
        {
            const wchar_t* listedName = list->pairs[2 * i];
            const wchar_t* expected = list->pairs[2 * i + 1];
            if (listedName != nullptr && std::wcscmp(listedName, attributeName) == 0)
            {
                statuses[i] =
                    expected != nullptr && std::wcscmp(expected, value) == 0 ? NameMatchExact : NameMatchDiffers;
                listed = true;
                break;
            }
        }
        unlisted = unlisted || !listed;
    }
    for (std::uint32_t i = 0; i < list->count; ++i)
    {
        if (statuses[i] != NameMatchExact)
            return done(NameMatchDiffers);
    }
    return done(unlisted ? NameMatchWithMore : NameMatchExact);
}

}  // namespace corelib
