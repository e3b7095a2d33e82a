#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <pugixml.hpp>

class IReporting;

namespace da
{
class IContentTranslationsData;
}  // namespace da

namespace rules
{
class IEdrModuleDocuments;

// Document numbers of the data module's translations.
inline constexpr int ruleTranslationsDocument = 5;
inline constexpr int mitreTechniquesDocument = 7;
inline constexpr int tagTranslationsDocument = 8;

// A decimal int as the C library's stoi reads it: leading blanks skipped, text after the number ignored.
// Throws std::invalid_argument "invalid stoi argument" without digits and std::out_of_range "stoi argument
// out of range" beyond int.
int parseDecimalInt(std::string_view text);

// The attribute; an empty one (logged at Error) when the element lacks it. kind names the
// translations in the message ("rules" or "tags").
pugi::xml_attribute requireAttribute(const pugi::xml_node& element, const char* name, std::string_view kind,
                                     IReporting& reporting);

// The language index of the block's "locale"; nothing for a missing or unknown one.
std::optional<std::int32_t> readLocale(const pugi::xml_node& element, std::string_view kind, IReporting& reporting);

// Stores the rule text translations under "ruletranslations" (written even when empty).
void updateRuleLocalization(const pugi::xml_node& element, IReporting& reporting,
                            da::IContentTranslationsData& dataAccess);

// Stores the tag name translations under "tagstranslations".
void installTagTranslations(const pugi::xml_node& element, IReporting& reporting,
                            da::IContentTranslationsData& dataAccess);

// Stores the MITRE technique names of the module's document 7.
void installMitreTechniques(const IEdrModuleDocuments& module, IReporting& reporting,
                            da::IContentTranslationsData& dataAccess);

}  // namespace rules
