#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "events/model/BaseEvent.h"
#include "rules/engine/IConditionEvaluationCtx.h"
#include "rules/providers/ModulePropertyTable.h"
#include "rules/providers/ModuleProviderState.h"
#include "rules/providers/PropertiesProviderCRT.h"

namespace rules
{

// The module components: the executable module an event or a process is about, read from the
// module information cache by the hashes the event names. `HashVisitor` finds the module (the
// component's one difference), `Tags` says where tags come from, `N` is the number of properties
// offered (30, or 31 with the score).
template <class Final, class HashVisitor, class Tags, std::size_t N>
class ModuleProviderBase : public PropertiesProviderCRT<Final>
{
public:
    ModuleProviderBase(cloudutils::IModuleInfoCache* cache, utils::ITimeSource* timeSource)
        : m_state(cache, timeSource, &Tags::fetch)
    {
    }
    ModuleProviderBase(const ModuleProviderBase&) = default;

    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_String>* view) override
    {
        return propertyIndex < N && m_state.text(propertyIndex, *view);
    }
    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_Hash>* view) override
    {
        return propertyIndex < N && m_state.hash(propertyIndex, *view);
    }
    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_Integer>* view) override
    {
        return propertyIndex < N && m_state.integer(propertyIndex, *view);
    }
    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_UnsignedInteger>* view) override
    {
        return propertyIndex < N && m_state.unsignedInteger(propertyIndex, *view);
    }
    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_Bool>* view) override
    {
        return propertyIndex < N && m_state.flag(propertyIndex, *view);
    }
    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_StringsSet>* view) override
    {
        return propertyIndex < N && m_state.strings(propertyIndex, *view);
    }

    bool parseNamedValue(unsigned propertyIndex, std::u16string_view text,
                         PropertyTypeValue<PT_Integer>& value) override
    {
        return ModuleProviderState::parseNamedInteger(propertyIndex, text, value.value);
    }
    bool parseValue(unsigned propertyIndex, std::u16string_view text, PropertyTypeValue<PT_Hash>& value,
                    std::uint32_t platform) override
    {
        (void)platform;
        return ModuleProviderState::parseHash(propertyIndex, text, value.value);
    }

    // The rule editor does not list "Tags".
    bool isPropertyOffered(unsigned propertyIndex) const override { return propertyIndex != ModuleTags; }

    bool bind(IConditionEvaluationCtx& context) override
    {
        const events::BaseEvent* event = context.event();
        if (event == nullptr)
            return false;
        HashVisitor visitor(context, false);
        (void)event->accept(visitor);
        // The computer the module was seen on: the one whose events are being evaluated.
        return m_state.follow(visitor.moduleId, event->clientId);
    }

    // The module stays bound across events: consecutive events of one module reuse its record.
    void reset() override {}

protected:
    ModuleProviderState m_state;
};

}  // namespace rules
