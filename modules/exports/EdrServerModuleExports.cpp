/*
 * Turns a numbered block of one resource module into a pugixml document: the lazy base fetches the
 * block, its bytes are inverted into a local string, and that string is parsed. The build and
 * loaded queries only look at the instance the base holds.
 */
#include "modules/exports/EdrServerModuleExports.h"

#include <string>

#include "modules/framework/IKorvanModulesFramework.h"
#include "modules/framework/KorvanModuleManager.h"

namespace korvan_modules_framework
{

namespace
{
// pugixml's defaults with comments kept.
constexpr unsigned kParseOptions = 0x76;
}  // namespace

EdrServerModuleExports::EdrServerModuleExports(IKorvanModulesFramework& framework)
    : LazyModuleExportsBase(framework.findModule(kModuleId))
{
}

bool EdrServerModuleExports::loadDocument(pugi::xml_document& document, std::uint32_t resourceId)
{
    document.reset();
    auto block = fetchBlock(resourceId);
    if (!block)
        return false;
    // The data module keeps its documents with every bit inverted.
    std::string text(block->size(), '\0');
    // A stored 0xC3 comes out as 0x3C, the '<' that opens a tag.
    for (std::uint32_t index = 0; index < block->size(); ++index)
        text[index] = static_cast<char>(~block->data()[index]);
    const pugi::xml_parse_result result =
        document.load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_auto);
    block->release();
    if (!result)
    {
        // A failed parse can leave the nodes read before the error, so they are dropped here.
        document.reset();
        return false;
    }
    return true;
}

std::uint32_t EdrServerModuleExports::moduleBuild() const
{
    const auto current = instance();
    return current ? current->build() : 0;
}

bool EdrServerModuleExports::isLoaded() const
{
    return instance() != nullptr;
}

}  // namespace korvan_modules_framework
