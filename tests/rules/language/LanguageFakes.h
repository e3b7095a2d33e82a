/*
 * Lets the language tests run the parser without a real engine behind it. FakeProvider answers
 * questions about a component's properties from a fixed list, FakeSite finds providers by name and
 * interns conditions into ids, and Fragment holds the XML. Providers have to be added to the site
 * before the parse that needs them, and both site and Fragment must outlive the condition pointers
 * and nodes taken from them.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "rules/conditions/ICondition.h"
#include "rules/definitions/ErrorInfo.h"
#include "rules/definitions/XmlHelpers.h"
#include "rules/language/IExpressionParserSite.h"
#include "rules/providers/IPropertiesProvider.h"

namespace languagetest
{

struct FakeProperty
{
    std::u16string name;
    rules::EPropertyType type;
    std::uint32_t conflictingActions = 0;
    // The type on Linux (platform 2), when it differs.
    std::optional<rules::EPropertyType> linuxType = std::nullopt;
};

// A rule component with a fixed list of properties. The integer property "Level" also knows the
// named values "low" 1 and "high" 3; nothing is ever bound.
class FakeProvider : public rules::IPropertiesProvider
{
public:
    FakeProvider(std::u16string component, std::vector<FakeProperty> properties,
                 std::vector<rules::EOperationType> allowedOperations = {})
        : m_component(std::move(component)),
          m_properties(std::move(properties)),
          m_allowed(std::move(allowedOperations))
    {
    }

    std::unique_ptr<rules::IPropertiesProvider> clone() const override { return std::make_unique<FakeProvider>(*this); }

    // The first match in list order wins. On failure propertyIndex is left untouched, so the
    // result has to be checked before the index is used.
    bool findProperty(std::u16string_view name, unsigned& propertyIndex) const override
    {
        for (std::size_t i = 0; i < m_properties.size(); ++i)
        {
            if (utils::xml::equalsIgnoreCase(name, m_properties[i].name))
            {
                propertyIndex = static_cast<unsigned>(i);
                return true;
            }
        }
        return false;
    }

    // linuxType counts just for platform 2 and when it is set. With PT_String and a linuxType of
    // PT_CaseSensitiveString, platform 2 gives the latter and 0 the former. An index out of range
    // gives PT_String instead of reading past the list.
    rules::EPropertyType propertyType(unsigned propertyIndex, std::uint32_t platform) const override
    {
        if (propertyIndex >= m_properties.size())
            return rules::PT_String;
        const FakeProperty& property = m_properties[propertyIndex];
        return platform == 2 && property.linuxType ? *property.linuxType : property.type;
    }

    const char16_t* propertyName(unsigned propertyIndex) const override
    {
        return propertyIndex < m_properties.size() ? m_properties[propertyIndex].name.c_str() : nullptr;
    }

    unsigned propertyCount() const override { return static_cast<unsigned>(m_properties.size()); }
    std::u16string_view componentName() const override { return m_component; }
    std::span<const rules::EOperationType> allowedOperationTypes() const override { return m_allowed; }

    std::uint32_t conflictingActions(unsigned propertyIndex) const override
    {
        return propertyIndex < m_properties.size() ? m_properties[propertyIndex].conflictingActions : 0;
    }

    bool bind(rules::IConditionEvaluationCtx&) override { return false; }

    // Unlike findProperty, this compares property name and text exactly, so LOW is not recognized.
    // value is written just when the result is true.
    bool parseNamedValue(unsigned propertyIndex, std::u16string_view text,
                         rules::PropertyTypeValue<rules::PT_Integer>& value) override
    {
        if (propertyIndex >= m_properties.size() || m_properties[propertyIndex].name != u"Level")
            return false;
        if (text == u"low")
            value.value = 1;
        else if (text == u"high")
            value.value = 3;
        else
            return false;
        return true;
    }

private:
    std::u16string m_component;
    std::vector<FakeProperty> m_properties;
    std::vector<rules::EOperationType> m_allowed;
};

// The engine's side of a parse: providers by component name (any case) and one interning table.
class FakeSite : public rules::IExpressionParserSite
{
public:
    void addProvider(std::unique_ptr<rules::IPropertiesProvider> provider)
    {
        m_providers.push_back(std::move(provider));
    }

    // The site keeps ownership. The pointer survives later calls of addProvider, because a growing
    // vector moves the unique_ptrs and not the providers.
    rules::IPropertiesProvider* findPropertiesProvider(std::u16string_view componentName) override
    {
        for (const auto& provider : m_providers)
            if (utils::xml::equalsIgnoreCase(provider->componentName(), componentName))
                return provider.get();
        return nullptr;
    }

    // The id is the index in the table. If an equal condition is already there, its id is returned
    // and the new object is destroyed, so adding the same condition twice to an empty table gives
    // 0 both times. Entries are not removed or reordered here, which keeps earlier ids valid.
    rules::ConditionId addCondition(std::unique_ptr<rules::ICondition> condition) override
    {
        for (std::size_t i = 0; i < table.size(); ++i)
            if (table[i]->hash() == condition->hash() && table[i]->equals(*condition))
                return static_cast<rules::ConditionId>(i);
        table.push_back(std::move(condition));
        return static_cast<rules::ConditionId>(table.size() - 1);
    }

    // Gives null for an id past the end as well as for a condition of another type, so one check
    // covers both.
    template <class T>
    const T* conditionAs(rules::ConditionId id) const
    {
        return id < table.size() ? dynamic_cast<const T*>(table[id].get()) : nullptr;
    }

    rules::ConditionTable table;

private:
    std::vector<std::unique_ptr<rules::IPropertiesProvider>> m_providers;
};

// A parsed rule fragment whose offsets count UTF-16 units of the text.
struct Fragment
{
    // Comments are kept as nodes, so the code under test meets them and has to skip them itself.
    explicit Fragment(const std::string& text)
    {
        const pugi::xml_parse_result result = document.load_buffer(
            text.data(), text.size(), pugi::parse_default | pugi::parse_comments, pugi::encoding_utf8);
        ok = static_cast<bool>(result);
        source = utils::xml::rememberSourceText(document, text);
    }

    // The handle is valid just while the fragment lives.
    pugi::xml_node root() const { return document.first_child(); }

    pugi::xml_document document;
    std::shared_ptr<const std::string> source;
    bool ok = false;
};

}  // namespace languagetest
