#pragma once

#include <cstdint>

#include "modules/exports/IEdrServerModuleExports.h"
#include "modules/exports/LazyModuleExportsBase.h"

namespace korvan_modules_framework
{

class IKorvanModulesFramework;

// The EDR data module (id 59). Creating the object opens the module; destroying it closes and drops it, so
// create one, read what is needed, and let it go before creating the next.
class EdrServerModuleExports : public IEdrServerModuleExports, public LazyModuleExportsBase
{
public:
    static constexpr std::uint32_t kModuleId = 59;

    explicit EdrServerModuleExports(IKorvanModulesFramework& framework);

    bool loadDocument(pugi::xml_document& document, std::uint32_t resourceId) override;
    std::uint32_t moduleBuild() const override;
    bool isLoaded() const override;
};

}  // namespace korvan_modules_framework
