// Rule documents name every property of the network, registry and module components with a value of
// its type; each condition compiles through the condition parser.
#include <gtest/gtest.h>

#include <string>

#include "rules/providers/BuiltInPropertiesProviders.h"
#include "rules/providers/IPropertiesProvider.h"
#include "support/FakeTimeSource.h"
#include "tests/rules/providers/ComponentRuleSite.h"
#include "tests/rules/providers/FakeModuleCache.h"

namespace network_registry_module_rule_xml_test
{

// A value and an operator the property's type accepts.
struct TypedSample
{
    const char* op;
    std::string value;
};

// Only the property's type decides the pair, except for hashes, where the name also fixes the
// length of the value.
TypedSample sampleFor(rules::EPropertyType type, const std::u16string& property)
{
    switch (type)
    {
    case rules::PT_String:
    case rules::PT_Path:
        return {"contains", "x"};
    case rules::PT_Integer:
    case rules::PT_UnsignedInteger:
        return {"greater", "1"};
    case rules::PT_Bool:
        return {"is", "TRUE"};
    case rules::PT_Hash:
        // A hash value is written as hex digits, two for each byte: 32 for MD5, 40 for Sha1 and 64
        // for every other hash property. The names are compared with their exact case, so a
        // property spelled "SHA1" would get 64 digits.
        return {"is", std::string(property == u"MD5" ? 32 : property == u"Sha1" ? 40 : 64, 'a')};
    case rules::PT_IpAddressV4:
        return {"is", "10.0.0.0/8"};
    case rules::PT_IpAddressV6:
        return {"is", "fe80::/10"};
    case rules::PT_StringsSet:
        return {"contains", "x"};
    default:
        return {"is", "?"};
    }
}

TEST(NetworkRegistryModuleRuleXmlTest, EveryPropertyCompilesInARule)
{
    componenttest::FakeModuleCache cache;
    vqtest::FakeTimeSource time;
    componenttest::ComponentRuleSite site;
    // The providers have to be registered before the loop below looks them up and compiles
    // conditions on them. The cache and the time source are declared ahead of the site, so they
    // are destroyed after it.
    for (const rules::PropertiesProviderFactory& factory :
         rules::moduleInfoPropertiesProviderFactories(cache, time, true))
        ASSERT_TRUE(site.providers.add(factory()));

    struct Component
    {
        const char16_t* name;
        const char* operation;  // an operation the component's conditions may stand in
        // The exact number of properties expected, so adding or removing one fails the test until
        // this table is updated.
        unsigned properties;
    };
    for (const Component& component :
         {Component{u"Network", "TcpIpProtocolIdentified", 11}, Component{u"RegistryItem", "RegSetValue", 4},
          Component{u"Module", "LoadDLL", 31}, Component{u"ClientModule", "WmiQuery", 31}})
    {
        rules::IPropertiesProvider* provider = site.providers.find(component.name);
        ASSERT_NE(provider, nullptr);
        ASSERT_EQ(provider->propertyCount(), component.properties);
        for (unsigned index = 0; index < provider->propertyCount(); ++index)
        {
            const std::u16string property = provider->propertyName(index);
            const TypedSample sample = sampleFor(provider->propertyType(index, 3), property);
            const std::string xml = std::string("<operation type='") + component.operation + "'>" +
                                    componenttest::conditionXml(utils::toUtf8(component.name), utils::toUtf8(property),
                                                                sample.op, sample.value) +
                                    "</operation>";
            // Only the returned text is checked: it is the compile error, and an empty one means
            // the rule was accepted. The document is printed on failure, which tells which
            // property was refused.
            rules::ConditionId id = 0;
            EXPECT_EQ(site.compile(xml, id), "") << xml;
        }
    }
}

}  // namespace network_registry_module_rule_xml_test
