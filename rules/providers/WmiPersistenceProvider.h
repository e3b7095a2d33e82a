#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "rules/providers/ProviderTextCache.h"
#include "rules/providers/SingleEventProvider.h"

namespace rules
{

// The component "WmiPersistenceInfo": a permanent WMI event subscription (a filter bound to a
// consumer) and the user whose action triggered it. The handler is kept as recorded for the
// case-sensitive property and read lower-cased through the text cache; the other texts are
// lower-cased when captured. A context that examines a process of a chain is refused.
class WmiPersistenceProvider final : public SingleEventProvider<WmiPersistenceProvider, events::WmiPersistenceEvent>
{
public:
    enum Property : unsigned
    {
        TriggeringUserSid = 0,
        TriggeringUserName = 1,
        TriggeringUserSidNameUse = 2,
        EventFilterName = 3,
        Query = 4,
        EventConsumerName = 5,
        Handler = 6,
        CaseSensitiveHandler = 7,
    };

    static constexpr std::u16string_view kComponentName = u"WmiPersistenceInfo";
    static constexpr std::array<PropertyDescriptor, 8> kProperties{{
        {TriggeringUserSid, u"TriggeringUserSid", PT_String},
        {TriggeringUserName, u"TriggeringUserName", PT_String},
        {TriggeringUserSidNameUse, u"TriggeringUserSidNameUse", PT_Integer},
        {EventFilterName, u"EventFilterName", PT_String},
        {Query, u"Query", PT_String},
        {EventConsumerName, u"EventConsumerName", PT_String},
        {Handler, u"Handler", PT_String},
        {CaseSensitiveHandler, u"CaseSensitiveHandler", PT_CaseSensitiveString},
    }};

    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_String>* view) override;
    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_CaseSensitiveString>* view) override;
    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_Integer>* view) override;

    // Keeps what the properties read of the event; clearCaptured drops it again on reset.
    void capture(const events::WmiPersistenceEvent& event);
    void clearCaptured();

private:
    struct TriggeringUser
    {
        std::u16string name;
        std::u16string sid;
        std::int32_t sidNameUse = 0;
    };

    std::optional<TriggeringUser> m_user;
    std::u16string m_filterName;
    std::u16string m_filterQuery;
    std::u16string m_consumerName;
    std::u16string m_handler;  // as recorded
    ProviderTextCache<8> m_texts;
};

std::unique_ptr<IPropertiesProvider> createWmiPersistenceProvider();

}  // namespace rules
