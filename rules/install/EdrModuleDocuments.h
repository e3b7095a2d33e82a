#pragma once

#include <memory>

#include "rules/install/IEdrModuleDocuments.h"

namespace korvan_modules_framework
{
class IEdrServerModuleExports;
}
namespace korvan_modules_framework
{
class IKorvanModulesFramework;
}

namespace rules
{

// The data module's documents over the module framework's exports, which stay open while this lives.
class EdrModuleDocuments : public IEdrModuleDocuments
{
public:
    explicit EdrModuleDocuments(std::unique_ptr<korvan_modules_framework::IEdrServerModuleExports> exports);
    ~EdrModuleDocuments() override;

    bool isAvailable() const override;
    std::uint32_t build() const override;
    std::shared_ptr<const pugi::xml_document> document(int number) const override;

private:
    std::unique_ptr<korvan_modules_framework::IEdrServerModuleExports> m_exports;
};

// Opens the EDR data module of the framework anew for each run.
EdrModuleProvider makeEdrModuleProvider(korvan_modules_framework::IKorvanModulesFramework& framework);

}  // namespace rules
