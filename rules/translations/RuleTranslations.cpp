/*
 * Reads the rule texts, tag names and MITRE techniques out of the data module's XML documents and
 * hands them to the translations store. A walk first collects a flat list and then passes it on in
 * a single call, so an exception on the way leaves the store uncalled. The rule and tag walks
 * resolve a block's locale before they look at its entries, and a block without a usable locale is
 * skipped whole. Incomplete entries are logged and passed over so that their neighbours still get
 * in, while a rule part whose number cannot be read throws out of the walk.
 */
#include "rules/translations/RuleTranslations.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "common/localization/Language.h"
#include "common/reporting/IReporting.h"
#include "common/utils/TextConversion.h"
#include "common/utils/UuidText.h"
#include "db/access/IContentTranslationsData.h"
#include "rules/definitions/XmlHelpers.h"
#include "rules/install/IEdrModuleDocuments.h"

namespace rules
{

int parseDecimalInt(std::string_view text)
{
    // strtol needs a terminating zero, which a string_view does not promise.
    const std::string copy(text);
    const char* begin = copy.c_str();
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so a stale ERANGE would
    // reject a good number.
    errno = 0;
    const long value = std::strtol(begin, &end, 10);
    // No digit was consumed: "abc" and "" end here, while "12abc" stops after the digits and
    // yields 12.
    if (end == begin)
        throw std::invalid_argument("invalid stoi argument");
    // Where long has 64 bits, 3000000000 converts without ERANGE, so the int bounds need their own
    // test; where long has 32 bits, ERANGE catches it.
    if (errno == ERANGE || value < INT_MIN || value > INT_MAX)
        throw std::out_of_range("stoi argument out of range");
    return static_cast<int>(value);
}

pugi::xml_attribute requireAttribute(const pugi::xml_node& element, const char* name, std::string_view kind,
                                     IReporting& reporting)
{
    const pugi::xml_attribute attribute = element.attribute(name);
    if (!attribute)
        reporting.error("Error while parsing {} translations - node '{}' ({}) is missing attribute '{}'", kind,
                        element.name(), utils::xml::nodeOffset(element), name);
    return attribute;
}

std::optional<std::int32_t> readLocale(const pugi::xml_node& element, std::string_view kind, IReporting& reporting)
{
    const pugi::xml_attribute locale = requireAttribute(element, "locale", kind, reporting);
    if (!locale)
        return std::nullopt;
    // A missing locale has been logged at Error by requireAttribute, while an unknown one is
    // logged at Debug and its block passed over.
    const auto language = utils::parseLanguageCode(locale.value());
    if (!language)
    {
        reporting.debug("Updating {} localization: skipping unknown locale {}", kind, locale.value());
        return std::nullopt;
    }
    return static_cast<std::int32_t>(*language);
}

void updateRuleLocalization(const pugi::xml_node& element, IReporting& reporting,
                            da::IContentTranslationsData& dataAccess)
{
    reporting.debug("Updating rules localization...");
    std::vector<da::RuleLocalization> list;
    for (pugi::xml_node block = element.first_child(); block; block = block.next_sibling())
    {
        // Text and comments can be sibling nodes too; without this test they would be reported as
        // blocks lacking a locale.
        if (block.type() != pugi::node_element)
            continue;
        const auto language = readLocale(block, "rules", reporting);
        if (!language)
            continue;
        reporting.debug("Updating rules localization for locale {} ({})...", Localization::languageCode(*language),
                        *language);
        for (pugi::xml_node rule : block.children("rule"))
        {
            const pugi::xml_attribute guidAttribute = requireAttribute(rule, "guid", "rules", reporting);
            if (!guidAttribute)
                continue;
            // Trimming and lowercasing come before the parse, so surrounding blanks and capital
            // letters in the attribute make no difference.
            std::u16string guidText = utils::xml::trimmed(utils::toWideReplacing(guidAttribute.value()));
            utils::toLowerInPlace(guidText);
            const auto guid = utils::tryParseUuid(utils::toUtf8(guidText), true);
            if (!guid)
            {
                reporting.error("Error while parsing rule translations - guid reading failed");
                continue;
            }
            // A nil guid is dropped without a log entry, unlike an unreadable one.
            if (guid->is_nil())
                continue;
            for (pugi::xml_node part = rule.first_child(); part; part = part.next_sibling())
            {
                // Child elements count as parts whatever their tag name; the "part" attribute
                // alone supplies the number.
                if (part.type() != pugi::node_element)
                    continue;
                const pugi::xml_attribute number = requireAttribute(part, "part", "rules", reporting);
                if (!number)
                    continue;
                // The text is stored even when empty. A "part" such as "x" makes parseDecimalInt
                // throw, which abandons the list before the store sees it.
                list.push_back({*guid, parseDecimalInt(number.value()), *language, utils::xml::wideText(part)});
            }
        }
    }
    // Called for an empty list too, which is what an empty element leads to, since it has no
    // children to walk.
    dataAccess.updateRuleLocalizationBatch(list);
    reporting.debug("Rule localization update complete.");
}

void installTagTranslations(const pugi::xml_node& element, IReporting& reporting,
                            da::IContentTranslationsData& dataAccess)
{
    reporting.debug("Installing tags translations...");
    std::vector<da::RuleTagSingleLocalization> list;
    for (pugi::xml_node block = element.first_child(); block; block = block.next_sibling())
    {
        if (block.type() != pugi::node_element)
            continue;
        const auto language = readLocale(block, "tags", reporting);
        if (!language)
            continue;
        reporting.debug("Updating tags localization for locale {} ({})...", Localization::languageCode(*language),
                        *language);
        for (pugi::xml_node tag : block.children("tag"))
        {
            const pugi::xml_attribute name = requireAttribute(tag, "tag_name", "tags", reporting);
            if (!name)
                continue;
            // The first "tran" child supplies the text; further ones are not looked at.
            const pugi::xml_node translation = tag.child("tran");
            if (!translation)
            {
                reporting.error("Failed find node 'tran' for node 'tag' ({})", utils::xml::nodeOffset(tag));
                continue;
            }
            const std::u16string text = utils::xml::wideText(translation);
            // Unlike an empty rule part, a tag without text is left out of the list.
            if (text.empty())
            {
                reporting.error("Node 'tran' ({}) for node `tag` ({}) has no text", utils::xml::nodeOffset(translation),
                                utils::xml::nodeOffset(tag));
                continue;
            }
            list.push_back({utils::toWideReplacing(name.value()), *language, text});
        }
    }
    dataAccess.updateTagsLocalization(list);
    reporting.debug("Installing tags translations DONE");
}

void installMitreTechniques(const IEdrModuleDocuments& module, IReporting& reporting,
                            da::IContentTranslationsData& dataAccess)
{
    reporting.debug("Updating mitre techniques... ");
    std::vector<da::MitreField> list;
    // Without the document the loop is skipped and the store receives an empty list.
    if (const auto document = module.document(mitreTechniquesDocument))
    {
        for (pugi::xml_node technique = document->child("mitres").first_child(); technique;
             technique = technique.next_sibling())
        {
            if (technique.type() != pugi::node_element)
                continue;
            // The id has to be the element's first attribute, though its name may be in any ASCII
            // case: ID="x" is accepted, an id behind another attribute is reported as missing.
            const pugi::xml_attribute id = technique.first_attribute();
            if (!id || !utils::equalsIgnoringAsciiCase(id.name(), "id"))
            {
                reporting.error("Error while parsing mitre techniques - node 'mitre' is missing attribute 'id'");
                continue;
            }
            // child_value yields an empty string for an element without text, so such a technique
            // is stored with an empty name.
            list.push_back({id.value(), technique.child_value()});
        }
    }
    dataAccess.updateMitreTechniques(list);
    reporting.debug("Mitre techniques update complete.");
}

}  // namespace rules
