#pragma once

#include <cstdint>

#include <pugixml.hpp>

namespace korvan_modules_framework
{

// The documents of the EDR data module: built-in rules, exclusions, tags and their translations.
class IEdrServerModuleExports
{
public:
    virtual ~IEdrServerModuleExports() = default;

    // Replaces the document with the module's document of that number; it is left empty when the module lends
    // no such block, the block is empty or its text does not parse. True when a document was parsed.
    virtual bool loadDocument(pugi::xml_document& document, std::uint32_t resourceId) = 0;
    // The build of the open module instance; meaningful only while isLoaded() is true.
    virtual std::uint32_t moduleBuild() const = 0;
    virtual bool isLoaded() const = 0;
};

}  // namespace korvan_modules_framework
