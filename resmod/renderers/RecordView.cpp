#include "resmod/renderers/RecordView.h"

namespace resmod
{
bool RecordView::isRequiredString(std::uint64_t offset) const noexcept
{
    if (data == nullptr || offset == 0 || offset >= size)
        return false;
    const std::uint64_t units = (size - offset) / 2;
    for (std::uint64_t i = 0; i < units; ++i)
    {
        if (data[offset + 2 * i] == 0 && data[offset + 2 * i + 1] == 0)
            return true;
    }
    return false;
}

std::u16string RecordView::string(std::uint64_t offset) const
{
    std::u16string text;
    if (!isRequiredString(offset))
        return text;
    for (std::uint64_t at = offset; at + 1 < size; at += 2)
    {
        const auto unit = static_cast<char16_t>(data[at] | (data[at + 1] << 8));
        if (unit == 0)
            break;
        text.push_back(unit);
    }
    return text;
}

bool RecordView::isOptionalNarrowString(std::uint64_t offset) const noexcept
{
    if (offset == 0)
        return true;
    return data != nullptr && offset < size && std::memchr(data + offset, 0, size - offset) != nullptr;
}

std::string RecordView::narrowString(std::uint64_t offset) const
{
    if (offset == 0 || !isOptionalNarrowString(offset))
        return {};
    return std::string(reinterpret_cast<const char*>(data + offset));
}
}  // namespace resmod
