#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <pugixml.hpp>

namespace rules
{

// The EDR data module as the built-in content update reads it: whether it is loaded, its build and its
// numbered XML documents.
class IEdrModuleDocuments
{
public:
    // The build of a module that gives none.
    static constexpr std::uint32_t unknownBuild = 0xFFFF;

    virtual ~IEdrModuleDocuments() = default;
    virtual bool isAvailable() const = 0;
    virtual std::uint32_t build() const = 0;
    // The parsed document with the number; an empty document when the module has none or it does not
    // parse.
    virtual std::shared_ptr<const pugi::xml_document> document(int number) const = 0;
};

// Opens the data module for one run; the handle is released when the last copy goes.
using EdrModuleProvider = std::function<std::shared_ptr<IEdrModuleDocuments>()>;

}  // namespace rules
