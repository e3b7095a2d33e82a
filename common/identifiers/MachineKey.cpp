#include "common/identifiers/MachineKey.h"

#include <cwctype>
#include <stdexcept>

#include "common/utils/TextConversion.h"
#include "common/utils/UuidText.h"

namespace utils
{

namespace
{

char16_t foldCase(char16_t unit)
{
    return static_cast<char16_t>(std::towlower(static_cast<wint_t>(unit)));
}

}  // namespace

MachineKeyParts MachineKey::parse(std::u16string_view text, char16_t separator)
{
    MachineKeyParts parts;
    if (text.empty())
    {
        parts.name = std::u16string();
        return parts;
    }
    const std::size_t p = text.find(separator);
    if (p == std::u16string_view::npos)
    {
        parts.name = std::u16string(text);
        return parts;
    }
    if (p > 0)
        parts.name = std::u16string(text.substr(0, p));
    const std::u16string_view rest = text.substr(p + 1);
    if (!rest.empty())
    {
        try
        {
            parts.uuid = utils::parseUuid(rest);
        }
        catch (const std::runtime_error&)
        {
            // A machine text from an agent may carry garbage after the name; the name still counts.
        }
    }
    return parts;
}

std::u16string MachineKey::toString(char16_t separator) const
{
    if (uuid.is_nil())
        return name;
    if (name.empty())
        return utils::toUuidWString(uuid);
    std::u16string text = name;
    text.push_back(separator);
    text += utils::toUuidWString(uuid);
    return text;
}

std::string MachineKey::toUtf8String() const
{
    return utils::toUtf8(toString(u':'));
}

bool operator==(const MachineKey& a, const MachineKey& b)
{
    if (!a.uuid.is_nil())
        return a.uuid == b.uuid;
    if (!b.uuid.is_nil())
        return false;
    // The same case folding as hash(), so that equal keys always hash alike.
    if (a.name.size() != b.name.size())
        return false;
    for (std::size_t i = 0; i < a.name.size(); ++i)
    {
        if (foldCase(a.name[i]) != foldCase(b.name[i]))
            return false;
    }
    return true;
}

std::uint64_t MachineKey::hash(const MachineKey& key) noexcept
{
    if (key.uuid.is_nil())
    {
        std::uint64_t h = 0xcbf29ce484222325ULL;
        for (const char16_t unit : key.name)
        {
            const char16_t folded = foldCase(unit);
            for (const std::uint8_t byte :
                 {static_cast<std::uint8_t>(folded & 0xFF), static_cast<std::uint8_t>(folded >> 8)})
            {
                h ^= byte;
                h *= 0x100000001b3ULL;
            }
        }
        return h;
    }
    std::uint64_t r = 0;
    for (int i = 0; i < 4; ++i)
    {
        const std::uint8_t* b = key.uuid.data + 4 * i;
        const std::uint32_t w =
            std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
        r = (r + w) * 0xD96AAA55ULL;
        r ^= r >> 16;
    }
    r *= 0x7DF954ABULL;
    r ^= r >> 16;
    return r;
}

}  // namespace utils
