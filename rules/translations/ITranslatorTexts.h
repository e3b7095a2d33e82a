#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace rules
{

// The resource module's texts: the text of a resource in the language of a Windows LCID, nothing when
// the module or the text is missing.
class ITranslatorTexts
{
public:
    virtual ~ITranslatorTexts() = default;
    virtual std::optional<std::string> getText(std::uint64_t resourceId, std::uint32_t lcid) = 0;
};

// Opens the resource module for one use; an empty result when the module is not loaded.
using TranslatorTextsProvider = std::function<std::shared_ptr<ITranslatorTexts>()>;

}  // namespace rules
