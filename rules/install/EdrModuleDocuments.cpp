/*
 * Serves the module's XML documents through the framework's exports, and answers as unavailable
 * when it holds none.
 */
#include "rules/install/EdrModuleDocuments.h"

#include "modules/exports/EdrServerModuleExports.h"

namespace rules
{

EdrModuleDocuments::EdrModuleDocuments(std::unique_ptr<korvan_modules_framework::IEdrServerModuleExports> exports)
    : m_exports(std::move(exports))
{
}

// Defined here because the header only forward-declares the exports type, whose full definition
// `std::unique_ptr` needs to delete it.
EdrModuleDocuments::~EdrModuleDocuments() = default;

bool EdrModuleDocuments::isAvailable() const
{
    return m_exports && m_exports->isLoaded();
}

std::uint32_t EdrModuleDocuments::build() const
{
    return m_exports ? m_exports->moduleBuild() : unknownBuild;
}

std::shared_ptr<const pugi::xml_document> EdrModuleDocuments::document(int number) const
{
    auto document = std::make_shared<pugi::xml_document>();
    // A negative number would wrap in the cast; like 0 or absent exports, it yields an empty
    // document, not a null pointer.
    if (m_exports && number > 0)
        m_exports->loadDocument(*document, static_cast<std::uint32_t>(number));
    return document;
}

EdrModuleProvider makeEdrModuleProvider(korvan_modules_framework::IKorvanModulesFramework& framework)
{
    // Captured by reference, so the framework must outlive the provider.
    return [&framework]() -> std::shared_ptr<IEdrModuleDocuments> {
        return std::make_shared<EdrModuleDocuments>(
            std::make_unique<korvan_modules_framework::EdrServerModuleExports>(framework));
    };
}

}  // namespace rules
