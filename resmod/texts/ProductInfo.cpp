#include "resmod/texts/ProductInfo.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "resmod/runtime/ModuleRuntime.h"

namespace resmod
{
namespace
{
constexpr std::uint32_t kProductProperties = 2006;
constexpr std::uint32_t kCodebaseVersion = 2023;
constexpr std::uint32_t kBufferTooSmall = 7009;
constexpr std::uint64_t kFirstBuffer = 4096;
// The host says how much it needs; more than this is no product list.
constexpr std::uint64_t kLargestList = 1u << 20;
constexpr std::size_t kProductTypeUnits = 15;
constexpr std::size_t kKindTextUnits = 31;

std::mutex g_mutex;
bool g_loaded = false;
ProductInfo g_info;

std::u16string cut(std::u16string text, std::size_t units)
{
    if (text.size() > units)
        text.resize(units);
    return text;
}

std::optional<std::u16string> textProperty(const PropertyList& list, std::uint32_t id)
{
    const auto value = list.find(id);
    if (!value || value->empty() || value->size() % 2 != 0 || (*value)[value->size() - 1] != 0 ||
        (*value)[value->size() - 2] != 0)
        return std::nullopt;
    return propertyText(*value);
}

void load(ProductInfo& info)
{
    std::vector<std::uint8_t> buffer(kFirstBuffer);
    std::uint64_t size = buffer.size();
    std::uint32_t answer = callHost(kProductProperties, {slot(buffer.data()), slot(&size)});
    if (answer == kBufferTooSmall && size > 0 && size <= kLargestList)
    {
        buffer.assign(size, 0);
        answer = callHost(kProductProperties, {slot(buffer.data()), slot(&size)});
    }
    PropertyList list;
    if (answer == reply::kSuccess && size <= buffer.size())
        list = PropertyList{buffer.data(), size};

    info.osType = list.u32(0x00052EE1, 0);
    info.productKind = list.u32(0x00052EED, 0);
    info.packageId = list.u32(0x00052F11, 0);
    if (const auto version = textProperty(list, 0x000E2EE2))
        info.appVersion = parsePackedVersion(*version);
    std::uint16_t parts[4] = {0, 0, 0, 0};
    if (callHost(kCodebaseVersion, {slot(parts)}) == reply::kSuccess)
    {
        const bool oldNumbering =
            parts[0] == 6 && parts[1] == 6 && parts[2] >= 2000 && info.productKind == 1 && info.osType == 3;
        const std::uint64_t major = oldNumbering ? 10 : parts[0];
        const std::uint64_t minor = oldNumbering ? 1 : parts[1];
        info.codebaseVersion = major << 48 | minor << 32 | std::uint64_t{parts[2]} << 16 | parts[3];
    }
    if (const auto wide = list.find(0x00062F0F); wide && wide->size() == 8)
        std::memcpy(&info.flags, wide->data(), sizeof(info.flags));
    if (info.flags == 0)
        info.flags = list.u32(0x00052EF7, 0);
    info.productType = cut(textProperty(list, 0x000E2EF8).value_or(std::u16string()), kProductTypeUnits);
    info.kindText = cut(textProperty(list, 0x000E2EEC).value_or(std::u16string()), kKindTextUnits);
}
}  // namespace

std::optional<std::span<const std::uint8_t>> PropertyList::find(std::uint32_t id) const noexcept
{
    if (data == nullptr)
        return std::nullopt;
    std::uint64_t at = 0;
    while (size - at >= 8)
    {
        std::uint32_t itemId = 0;
        std::uint32_t itemSize = 0;
        std::memcpy(&itemId, data + at, 4);
        std::memcpy(&itemSize, data + at + 4, 4);
        if (itemSize > size - at - 8)
            return std::nullopt;
        if (itemId == id)
            return std::span<const std::uint8_t>(data + at + 8, itemSize);
        at += 8ull + itemSize;
    }
    return std::nullopt;
}

std::uint32_t PropertyList::u32(std::uint32_t id, std::uint32_t fallback) const noexcept
{
    const auto value = find(id);
    if (!value || value->size() != 4)
        return fallback;
    std::uint32_t result = 0;
    std::memcpy(&result, value->data(), sizeof(result));
    return result;
}

std::u16string propertyText(std::span<const std::uint8_t> value)
{
    std::u16string text;
    for (std::size_t i = 0; i + 1 < value.size(); i += 2)
    {
        const char16_t unit = static_cast<char16_t>(value[i] | (value[i + 1] << 8));
        if (unit == 0)
            break;
        text.push_back(unit);
    }
    return text;
}

std::uint64_t parsePackedVersion(std::u16string_view text) noexcept
{
    std::uint64_t parts[4] = {0, 0, 0, 0};
    std::size_t part = 0;
    std::size_t at = 0;
    while (part < 4)
    {
        std::size_t start = at;
        std::uint64_t value = 0;
        while (at < text.size() && text[at] >= u'0' && text[at] <= u'9')
        {
            value = value * 10 + static_cast<std::uint64_t>(text[at] - u'0');
            if (value > 0xFFFF)
                value &= 0xFFFF;
            ++at;
        }
        if (at == start)
            break;
        parts[part++] = value;
        if (at >= text.size() || text[at] != u'.')
            break;
        ++at;
    }
    return parts[0] << 48 | parts[1] << 32 | parts[2] << 16 | parts[3];
}

const ProductInfo& productInfo()
{
    const std::lock_guard lock(g_mutex);
    if (!g_loaded)
    {
        g_info = ProductInfo{};
        load(g_info);
        g_loaded = true;
    }
    return g_info;
}

void resetProductInfo() noexcept
{
    const std::lock_guard lock(g_mutex);
    g_loaded = false;
}
}  // namespace resmod
