#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "rules/translations/ITranslatorTexts.h"

namespace console
{

// The resource module's texts with the console symbol tables behind them: the module's answer whenever it
// gives one (even an empty one), else the built-in table of the language the LCID names. English (1033),
// Japanese (1041), Ukrainian (1058) and Simplified Chinese (2052) have a table; any other LCID has none.
class SymbolTableTexts : public rules::ITranslatorTexts
{
public:
    // module may be null: the resource module is not loaded, and only the tables answer.
    explicit SymbolTableTexts(std::shared_ptr<rules::ITranslatorTexts> module);

    std::optional<std::string> getText(std::uint64_t resourceId, std::uint32_t lcid) override;

    // Wraps each text source that the module provider opens (a null one too).
    static rules::TranslatorTextsProvider provider(rules::TranslatorTextsProvider module);

    // The built-in text of an id in the language of an LCID; the null view when the language has no table
    // or the table has no entry for the id.
    static std::string_view builtInText(std::uint64_t resourceId, std::uint32_t lcid) noexcept;

private:
    std::shared_ptr<rules::ITranslatorTexts> m_module;
};

}  // namespace console
