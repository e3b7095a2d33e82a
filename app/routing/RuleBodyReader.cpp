/*
 * Turns the text of one rule into the texts and ids taken from it, or into a parse error with its
 * offset and description; the reader keeps no state between calls.
 */
#include "app/routing/RuleBodyReader.h"

#include <cstddef>
#include <string>

#include <pugixml.hpp>

#include "rules/definitions/RuleInfoReader.h"

namespace application
{

web::RuleBodyTexts RuleBodyReader::read(std::string_view body) const
{
    web::RuleBodyTexts texts;
    pugi::xml_document document;
    const pugi::xml_parse_result parsed =
        document.load_buffer(body.data(), body.size(), pugi::parse_default | pugi::parse_comments, pugi::encoding_auto);
    if (!parsed)
    {
        texts.errorOffset = static_cast<std::ptrdiff_t>(parsed.offset);
        texts.errorDescription = parsed.description();
        return texts;
    }
    texts.wellFormed = true;
    // Comments are kept as nodes, so one ahead of the rule is a child of the document too; taking
    // the first element steps over it.
    const pugi::xml_node rule =
        document.find_child([](const pugi::xml_node& node) { return node.type() == pugi::node_element; });
    rulez::readDescriptionTexts(texts.explanation, texts.maliciousCauses, texts.benignCauses, &texts.recommendedActions,
                                rule);
    texts.mitreIds = rulez::readMitreAttackIds(rule);
    texts.maliciousProcess = rulez::getMaliciousProcess(rule);
    return texts;
}

}  // namespace application
