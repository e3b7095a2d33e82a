#pragma once

#include <any>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "rules/providers/IPropertiesProvider.h"
#include "rules/sql/IRulesPropertiesProvidersSQLTranslator.h"

namespace vqtest
{

// A rule component whose property values the test sets: `values` maps a property index to the
// view value of its type (absent: the property has no value), `bindAnswer` is what bind answers.
class FakePropertiesProvider final : public rules::IPropertiesProvider
{
public:
    struct Property
    {
        std::u16string name;
        rules::EPropertyType type;
        bool cacheable = true;
    };

    FakePropertiesProvider(std::u16string component, std::vector<Property> properties)
        : m_component(std::move(component)), m_properties(std::move(properties))
    {
    }

    // Sets the value a getProperty of type N answers for the index.
    template <rules::EPropertyType N>
    void set(unsigned index, typename rules::PropertyTypeView<N>::Type value)
    {
        values[index] = std::move(value);
    }
    // Sets a text value kept by the provider, as real providers keep theirs.
    template <rules::EPropertyType N>
    void setText(unsigned index, std::u16string text)
    {
        texts.push_back(std::move(text));
        values[index] = std::u16string_view(texts.back());
    }
    void clear(unsigned index) { values.erase(index); }

    std::unique_ptr<rules::IPropertiesProvider> clone() const override
    {
        return std::make_unique<FakePropertiesProvider>(*this);
    }
    std::unique_ptr<rules::IRulesPropertiesProvidersSQLTranslator>
    createSqlTranslator(const rules::ISqlTranslationContext* context) const override
    {
        ++translatorRequests;
        if (translatorFactory)
            return translatorFactory(context);
        return rules::IPropertiesProvider::createSqlTranslator(context);
    }
    bool findProperty(std::u16string_view name, unsigned& propertyIndex) const override
    {
        for (unsigned i = 0; i < m_properties.size(); ++i)
        {
            if (m_properties[i].name == name)
            {
                propertyIndex = i;
                return true;
            }
        }
        return false;
    }
    rules::EPropertyType propertyType(unsigned propertyIndex, std::uint32_t) const override
    {
        return propertyIndex < m_properties.size() ? m_properties[propertyIndex].type : rules::PT_String;
    }
    const char16_t* propertyName(unsigned propertyIndex) const override
    {
        return propertyIndex < m_properties.size() ? m_properties[propertyIndex].name.c_str() : nullptr;
    }
    unsigned propertyCount() const override { return static_cast<unsigned>(m_properties.size()); }
    bool isPropertyCacheable(unsigned propertyIndex) const override { return m_properties.at(propertyIndex).cacheable; }
    std::u16string_view componentName() const override { return m_component; }
    std::span<const rules::EOperationType> allowedOperationTypes() const override { return {}; }
    bool bind(rules::IConditionEvaluationCtx&) override
    {
        ++bindCalls;
        return bindAnswer;
    }

#define VQ_FAKE_PROVIDER_GETTER(N)                                                                                     \
    bool getProperty(unsigned index, rules::PropertyTypeView<N>* view) override                                        \
    {                                                                                                                  \
        return get<N>(index, view);                                                                                    \
    }
    VQ_FAKE_PROVIDER_GETTER(rules::PT_String)
    VQ_FAKE_PROVIDER_GETTER(rules::PT_CaseSensitiveString)
    VQ_FAKE_PROVIDER_GETTER(rules::PT_DualString)
    VQ_FAKE_PROVIDER_GETTER(rules::PT_Integer)
    VQ_FAKE_PROVIDER_GETTER(rules::PT_UnsignedInteger)
    VQ_FAKE_PROVIDER_GETTER(rules::PT_Bool)
    VQ_FAKE_PROVIDER_GETTER(rules::PT_Path)
    VQ_FAKE_PROVIDER_GETTER(rules::PT_Hash)
    VQ_FAKE_PROVIDER_GETTER(rules::PT_IpAddressV4)
    VQ_FAKE_PROVIDER_GETTER(rules::PT_IpAddressV6)
    VQ_FAKE_PROVIDER_GETTER(rules::PT_DateTime)
    VQ_FAKE_PROVIDER_GETTER(rules::PT_StringsSet)
    VQ_FAKE_PROVIDER_GETTER(rules::PT_IpV4AddressesSet)
    VQ_FAKE_PROVIDER_GETTER(rules::PT_IpV6AddressesSet)
    VQ_FAKE_PROVIDER_GETTER(rules::PT_DnsResponseTypeSet)
    VQ_FAKE_PROVIDER_GETTER(rules::PT_Uuid)
#undef VQ_FAKE_PROVIDER_GETTER

    bool bindAnswer = true;
    int bindCalls = 0;
    mutable int getCalls = 0;
    mutable int translatorRequests = 0;
    std::map<unsigned, std::any> values;
    std::deque<std::u16string> texts;
    std::function<std::unique_ptr<rules::IRulesPropertiesProvidersSQLTranslator>(const rules::ISqlTranslationContext*)>
        translatorFactory;

private:
    template <rules::EPropertyType N>
    bool get(unsigned index, rules::PropertyTypeView<N>* view) const
    {
        ++getCalls;
        if (propertyType(index, 3) != N)
            return false;
        const auto found = values.find(index);
        if (found == values.end())
            return false;
        view->value = std::any_cast<typename rules::PropertyTypeView<N>::Type>(found->second);
        return true;
    }

    std::u16string m_component;
    std::vector<Property> m_properties;
};

}  // namespace vqtest
