#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "rules/providers/ProviderTextCache.h"
#include "rules/providers/SingleEventProvider.h"

namespace rules
{

// The component "Scripts": a script that the operating system's antimalware scan interface handed to
// the agent. Conditions stand only inside the "Scripts" operation; a context that examines a process
// of a chain is refused. The script is read lower-cased through the text cache, its length as
// recorded. Stored script events answer through AmsiProviderSQLTranslator.
class AmsiProvider : public SingleEventProvider<AmsiProvider, events::AmsiTriggerEvent>
{
public:
    enum Property : unsigned
    {
        Script = 0,
        ScriptLength = 1,
        ScriptSha1 = 2,
        ScriptSha256 = 3,
        ScriptApplication = 4,
        ScriptName = 5,
    };

    static constexpr std::u16string_view kComponentName = u"Scripts";
    static constexpr std::array<PropertyDescriptor, 6> kProperties{{
        {Script, u"Script", PT_String},
        {ScriptLength, u"ScriptLength", PT_UnsignedInteger},
        {ScriptSha1, u"ScriptSha1", PT_Hash},
        {ScriptSha256, u"ScriptSha256", PT_Hash},
        {ScriptApplication, u"ScriptApplication", PT_String},
        {ScriptName, u"ScriptName", PT_String},
    }};
    static constexpr std::array<EOperationType, 1> kAllowedOperationTypes{EOperationType::Scripts};

    AmsiProvider() = default;
    AmsiProvider(const AmsiProvider&) = default;
    ~AmsiProvider() override = default;

    std::unique_ptr<IRulesPropertiesProvidersSQLTranslator>
    createSqlTranslator(const ISqlTranslationContext* context) const override;

    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_String>* view) override;
    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_UnsignedInteger>* view) override;
    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_Hash>* view) override;

    // Keeps what the properties read of the event; clearCaptured drops it again on reset.
    void capture(const events::AmsiTriggerEvent& script);
    void clearCaptured();

private:
    std::u16string_view m_script;  // held by the bound event
    std::optional<utils::UniqueModuleIdentifier::Sha1Digest> m_sha1;
    std::optional<utils::UniqueModuleIdentifier::Sha256Digest> m_sha256;
    std::u16string m_application;  // lower case
    std::u16string m_name;         // lower case
    ProviderTextCache<1> m_texts;
};

std::unique_ptr<IPropertiesProvider> createAmsiProvider();

}  // namespace rules
