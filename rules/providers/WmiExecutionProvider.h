#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "rules/providers/ProviderTextCache.h"
#include "rules/providers/SingleEventProvider.h"

namespace rules
{

// The component "WmiExecutionInfo": a WMI method that was executed. The command line is kept as
// recorded for the case-sensitive property and read lower-cased through the text cache; the other
// texts are lower-cased when captured. A context that examines a process of a chain is refused.
class WmiExecutionProvider final : public SingleEventProvider<WmiExecutionProvider, events::WmiExecutionEvent>
{
public:
    enum Property : unsigned
    {
        ClassName = 0,
        MethodName = 1,
        CommandLine = 2,
        CaseSensitiveCommandLine = 3,
        IsLocal = 4,
        ClientMachineFQDN = 5,
    };

    static constexpr std::u16string_view kComponentName = u"WmiExecutionInfo";
    static constexpr std::array<PropertyDescriptor, 6> kProperties{{
        {ClassName, u"ClassName", PT_String},
        {MethodName, u"MethodName", PT_String},
        {CommandLine, u"CommandLine", PT_String},
        {CaseSensitiveCommandLine, u"CaseSensitiveCommandLine", PT_CaseSensitiveString},
        {IsLocal, u"IsLocal", PT_Bool},
        {ClientMachineFQDN, u"ClientMachineFQDN", PT_String},
    }};

    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_String>* view) override;
    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_CaseSensitiveString>* view) override;
    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_Bool>* view) override;

    // Keeps what the properties read of the event; clearCaptured drops it again on reset.
    void capture(const events::WmiExecutionEvent& event);
    void clearCaptured();

private:
    std::u16string m_className;
    std::u16string m_methodName;
    std::u16string m_commandLine;  // as recorded
    bool m_local = false;
    std::u16string m_clientMachine;
    ProviderTextCache<6> m_texts;
};

std::unique_ptr<IPropertiesProvider> createWmiExecutionProvider();

}  // namespace rules
