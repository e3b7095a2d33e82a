#include "rules/definitions/RuleDocument.h"

#include "common/utils/TextConversion.h"
#include "rules/definitions/XmlHelpers.h"
#include "rules/definitions/XmlLoading.h"

namespace rulez
{

bool XmlToLowerConverter::for_each(pugi::xml_node& node)
{
    if (node.type() != pugi::node_element)
        return true;
    std::u16string name = utils::toWideReplacing(node.name());
    utils::toLowerInPlace(name);
    const std::string lowered = utils::toUtf8(name);
    // pugixml writes a name that is not longer in place, so the element keeps its position in the
    // text for error reports.
    if (lowered != node.name())
        node.set_name(lowered.c_str());
    return true;
}

RuleDocument loadRuleDocument(std::string_view text, bool parse)
{
    RuleDocument result;
    if (!parse)
        return result;
    auto document = std::make_unique<pugi::xml_document>();
    utils::xml::loadXmlOrThrow(*document, text.data(), text.size(),
                               utils::xml::ruleParseOptions | pugi::parse_declaration);
    // A UTF-8 text is parsed from a copy of itself; other encodings are converted first.
    if (text.find('\0') == std::string_view::npos && utils::isValidUtf8(text))
        result.source = utils::xml::rememberSourceText(*document, text);
    XmlToLowerConverter converter;
    document->traverse(converter);
    result.node = *document;
    result.document = std::move(document);
    return result;
}

}  // namespace rulez
