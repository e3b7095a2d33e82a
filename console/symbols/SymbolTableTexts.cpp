#include "console/symbols/SymbolTableTexts.h"

#include <utility>

#include "console/symbols/SymbolTables.h"

namespace console
{

SymbolTableTexts::SymbolTableTexts(std::shared_ptr<rules::ITranslatorTexts> module) : m_module(std::move(module)) {}

std::optional<std::string> SymbolTableTexts::getText(std::uint64_t resourceId, std::uint32_t lcid)
{
    if (m_module)
        if (std::optional<std::string> text = m_module->getText(resourceId, lcid))
            return text;
    const std::string_view builtIn = builtInText(resourceId, lcid);
    if (builtIn.data() == nullptr)
        return std::nullopt;
    // The view points into constant storage; the caller keeps a copy of its own.
    return std::string(builtIn);
}

rules::TranslatorTextsProvider SymbolTableTexts::provider(rules::TranslatorTextsProvider module)
{
    return [module = std::move(module)]() -> std::shared_ptr<rules::ITranslatorTexts> {
        return std::make_shared<SymbolTableTexts>(module ? module() : nullptr);
    };
}

std::string_view SymbolTableTexts::builtInText(std::uint64_t resourceId, std::uint32_t lcid) noexcept
{
    switch (lcid)
    {
    case 1033:
        return symbolTextEnUs(resourceId);
    case 1041:
        return symbolTextJaJp(resourceId);
    case 1058:
        return symbolTextUkUa(resourceId);
    case 2052:
        return symbolTextZhCn(resourceId);
    default:
        return {};
    }
}

}  // namespace console
