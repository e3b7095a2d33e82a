#include "rules/definitions/ModuleHashExclusionXml.h"

#include <array>
#include <cstdint>
#include <sstream>

#include <pugixml.hpp>

#include "common/utils/HexText.h"
#include "common/utils/TextConversion.h"

namespace rulez
{

namespace
{

void appendText(pugi::xml_node parent, const char* element, std::u16string_view text)
{
    parent.append_child(element).text().set(utils::toUtf8(text).c_str());
}

pugi::xml_node appendSection(pugi::xml_node definition, const SafeModuleExclusionKey& key)
{
    switch (key.section)
    {
    case SafeModuleSection::Process:
        return definition.append_child("process");
    case SafeModuleSection::ParentProcess:
        return definition.append_child("parentprocess");
    case SafeModuleSection::Operation:
        break;
    }
    pugi::xml_node operation = definition.append_child("operations").append_child("operation");
    operation.append_attribute("type").set_value(key.operationType.c_str());
    return operation;
}

pugi::xml_node hashCondition(pugi::xml_node& condition, pugi::xml_node disjunction, const char* component,
                             const char* property)
{
    if (!condition)
    {
        condition = disjunction.append_child("condition");
        condition.append_attribute("component").set_value(component);
        condition.append_attribute("property").set_value(property);
        condition.append_attribute("condition").set_value("in");
    }
    return condition;
}

template <std::size_t N>
void appendItem(pugi::xml_node condition, const std::array<std::uint8_t, N>& digest)
{
    const std::string hex = utils::toHexString(digest.data(), digest.size(), false);
    condition.append_child("item").append_attribute("value").set_value(hex.c_str());
}

}  // namespace

std::string buildModuleHashConditionsXml(std::u16string_view name, std::u16string_view category,
                                         std::u16string_view explanation, const SafeModuleExclusionKey& key,
                                         const std::vector<utils::UniqueModuleIdentifier>& hashes)
{
    pugi::xml_document document;
    pugi::xml_node rule = document.append_child("rule");
    pugi::xml_node description = rule.append_child("description");
    appendText(description, "name", name);
    appendText(description, "category", category);
    appendText(description, "explanation", explanation);
    pugi::xml_node section = appendSection(rule.append_child("definition"), key);
    pugi::xml_node disjunction = section.append_child("operator");
    disjunction.append_attribute("type").set_value("or");

    const char* component = key.clientComponent ? "ClientModule" : "Module";
    pugi::xml_node sha256;
    pugi::xml_node sha1;
    for (const utils::UniqueModuleIdentifier& module : hashes)
    {
        if (module.sha256)
            appendItem(hashCondition(sha256, disjunction, component, "Sha256"), *module.sha256);
        else if (module.sha1)
            appendItem(hashCondition(sha1, disjunction, component, "Sha1"), *module.sha1);
    }
    if (!sha256 && !sha1)
        return {};
    if (!sha256 || !sha1)
    {
        // One kind of hash needs no operator around it.
        section.append_move(sha256 ? sha256 : sha1);
        section.remove_child(disjunction);
    }
    std::ostringstream text;
    // Without a declaration of its own the document is written after one of version 1.0.
    document.save(text, "    ", pugi::format_indent, pugi::encoding_utf8);
    return text.str();
}

}  // namespace rulez
