/*
 * Flattens a provider set into rows of component, property and editor kind. The listing walks the
 * set with forEach, asks each provider for its properties by index, and turns each property's type
 * into a kind word through propertyEditorKind.
 */
#include "rules/providers/PropertyEditorListing.h"

#include "rules/providers/IPropertiesProvider.h"
#include "rules/providers/PropertiesProviderSet.h"

namespace rules
{
namespace
{

// The target platform value that stands for "Any".
constexpr std::uint32_t kPropertyEditorListingAnyPlatform = 3;

}  // namespace

std::string_view propertyEditorKind(EPropertyType type) noexcept
{
    switch (type)
    {
    case PT_String:
    case PT_CaseSensitiveString:
    case PT_DualString:
    case PT_Path:
    case PT_StringsSet:
        return "string";
    case PT_Integer:
    case PT_UnsignedInteger:
        return "int";
    case PT_Bool:
        return "bool";
    case PT_Hash:
    case PT_IpAddressV4:
    case PT_IpAddressV6:
    case PT_IpV4AddressesSet:
    case PT_IpV6AddressesSet:
    case PT_Uuid:
        return "value";
    case PT_DateTime:
        return "date";
    case PT_DnsResponseTypeSet:
        return "object";
    }
    // Reached only by a value that matches no case above; the caller gets an empty view. The other
    // results view string literals, so a stored kind never dangles.
    return {};
}

std::vector<EditorProperty> listEditorProperties(const PropertiesProviderSet& providers, int syntaxVersion)
{
    // Only version 2 applies the two offer checks below; any other number lists everything that
    // has a name.
    const bool onlyOffered = syntaxVersion == 2;
    std::vector<EditorProperty> listed;
    providers.forEach([&](IPropertiesProvider& provider) {
        if (onlyOffered && !provider.isOffered())
            return;
        const unsigned count = provider.propertyCount();
        for (unsigned index = 0; index < count; ++index)
        {
            if (onlyOffered && !provider.isPropertyOffered(index))
                continue;
            const char16_t* name = provider.propertyName(index);
            if (name == nullptr)
                continue;
            // Both texts are copied into the row, so the list stays usable after the providers are
            // gone.
            listed.push_back({std::u16string(provider.componentName()), std::u16string(name),
                              propertyEditorKind(provider.propertyType(index, kPropertyEditorListingAnyPlatform))});
        }
    });
    return listed;
}

}  // namespace rules
