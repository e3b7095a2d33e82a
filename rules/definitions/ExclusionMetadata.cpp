#include "rules/definitions/ExclusionMetadata.h"

#include <boost/uuid/string_generator.hpp>

#include "common/utils/TextConversion.h"
#include "rules/definitions/ParsingError.h"
#include "rules/definitions/RuleMessages.h"
#include "rules/definitions/XmlHelpers.h"

namespace rulez
{

namespace
{

void appendUuid(std::vector<boost::uuids::uuid>& list, std::u16string_view text)
{
    const boost::uuids::uuid uuid = parseUuidText(text);
    if (!uuid.is_nil())
        list.push_back(uuid);
}

}  // namespace

boost::uuids::uuid parseUuidText(std::u16string_view text)
{
    std::u16string value = utils::xml::trimmed(text);
    utils::toLowerInPlace(value);
    try
    {
        return boost::uuids::string_generator()(utils::toUtf8(value));
    }
    catch (const std::exception&)
    {
        return boost::uuids::uuid{};
    }
}

void CommonMetadata::loadFromXml(const pugi::xml_node& element)
{
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling())
    {
        if (child.type() == pugi::node_comment || utils::xml::nameEqualsIgnoreCase(child.name(), u"rule"))
            continue;
        if (utils::xml::startsWithElement(child))
        {
            // A wrapper of several metadata elements, such as "rule-refs" or "target-collection": walked by
            // this class's own walk, so that a derived record's checks of the whole element (an exclusion's
            // rule references) run once, after every wrapper, and never on a wrapper alone.
            CommonMetadata::loadFromXml(child);
            continue;
        }
        const std::u16string text = utils::xml::wideText(child);
        if (!text.empty())
            setField(utils::xml::wideName(child), text);
    }
}

bool CommonMetadata::setField(std::u16string_view name, std::u16string_view text)
{
    if (!utils::xml::equalsIgnoreCase(name, u"guid"))
        return false;
    guid = parseUuidText(text);
    return true;
}

void ExclusionMetadata::loadFromXml(const pugi::xml_node& element)
{
    CommonMetadata::loadFromXml(element);
    if (ruleRefs.empty())
        throw utils::xml::ParsingError(msg::noRuleRefs);
}

bool ExclusionMetadata::setField(std::u16string_view name, std::u16string_view text)
{
    if (CommonMetadata::setField(name, text))
        return true;
    if (utils::xml::equalsIgnoreCase(name, u"advanced"))
    {
        advanced = text != u"0";
        return true;
    }
    if (utils::xml::equalsIgnoreCase(name, u"comment"))
    {
        comment = text;
        return true;
    }
    if (text.empty())
        return false;
    if (utils::xml::equalsIgnoreCase(name, u"rule-ref"))
    {
        appendUuid(ruleRefs, text);
        return true;
    }
    if (utils::xml::equalsIgnoreCase(name, u"target"))
    {
        appendUuid(targets, text);
        return true;
    }
    return false;
}

bool findDuplicateDescriptionTexts(const pugi::xml_document& document, utils::ErrorInfo& error)
{
    const pugi::xpath_node found = document.select_node("//rule/description");
    const pugi::xml_node description = found.node();
    if (!description)
        return false;
    for (const char* name : {"explanation", "benignCauses", "maliciousCauses"})
    {
        const pugi::xml_node first = description.child(name);
        if (first && first.next_sibling(name))
        {
            error = makeErrorInfo(first, msg::repeatedDescriptionText, std::string(name));
            return true;
        }
    }
    return false;
}

}  // namespace rulez
