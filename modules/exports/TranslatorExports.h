#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "modules/exports/ModuleExportsBase.h"

namespace korvan_modules_framework
{

class IKorvanModulesFramework;

// Localised texts of the resource module (id 18).
class TranslatorExports : public ModuleExportsBase
{
public:
    static constexpr std::uint32_t kModuleId = 18;

    explicit TranslatorExports(IKorvanModulesFramework& framework);

    // The text of that id in the language (a Windows LCID), or none when the module is missing or refuses.
    std::optional<std::string> getText(std::uint32_t textId, std::uint32_t languageId) const;
    // The text id of a module's display name (18014 with 9 and the module id), or none.
    std::optional<std::uint32_t> moduleNameTextId(std::uint32_t moduleId) const;
};

}  // namespace korvan_modules_framework
