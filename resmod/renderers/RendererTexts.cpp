#include "resmod/renderers/RendererTexts.h"

#include <cstring>

#include "resmod/runtime/ModuleRuntime.h"
#include "resmod/texts/MessageText.h"
#include "resmod/texts/SubstitutionTable.h"
#include "resmod/texts/TextContainer.h"

namespace resmod
{
std::uint32_t loadLocalizedText(std::uint32_t textId, std::uint32_t lcid, std::u16string& text)
{
    text.clear();
    TextContainer* container = textContainer();
    if (container == nullptr)
        return reply::kNotHandled;
    const std::uint32_t answer = container->getText(substituteTextId(textId), lcid, 1, text);
    if (answer != reply::kSuccess)
        text.clear();
    return answer;
}

std::u16string localizedTextOrEmpty(std::uint32_t textId, std::uint32_t lcid)
{
    std::u16string text;
    loadLocalizedText(textId, lcid, text);
    return text;
}

std::u16string messageTextOrEmpty(std::uint32_t textId, const std::optional<std::u16string>& arguments,
                                  std::uint32_t lcid)
{
    std::u16string text;
    if (loadLocalizedText(textId, lcid, text) != reply::kSuccess || !arguments)
        return text;
    TextContainer* container = textContainer();
    std::u16string expanded = text;
    if (container != nullptr && applyMessageArguments(*container, *arguments, lcid, expanded) == reply::kSuccess)
        return expanded;
    return text;
}

std::uint64_t titleCellCount(std::uint32_t titleTextId, std::uint64_t defaultCount)
{
    TextContainer* container = textContainer();
    return container == nullptr ? defaultCount : cellCountFromTitle(*container, titleTextId, defaultCount);
}

std::uint32_t beginDetails(bool validRecord, const RecordView& record, std::uint8_t* out) noexcept
{
    std::memset(out, 0, 16);
    return validRecord && record.data != nullptr ? reply::kSuccess : reply::kInvalid;
}

std::uint32_t finishDetails(const DetailTable& table, std::uint8_t* out, std::uint64_t capacity,
                            std::uint64_t cellCount) noexcept
{
    constexpr std::uint32_t kTableFailed = 18004;
    const std::uint64_t needed = table.requiredSize();
    if (capacity < needed)
    {
        if (capacity <= 3)
            return reply::kMissingArgument;
        const auto size = static_cast<std::uint32_t>(needed);
        std::memcpy(out, &size, sizeof(size));
        return reply::kBufferTooSmall;
    }
    if (cellCount > table.width())
        return kTableFailed;
    return table.serialize(out, capacity, static_cast<std::uint32_t>(cellCount)) ? reply::kSuccess : kTableFailed;
}
}  // namespace resmod
