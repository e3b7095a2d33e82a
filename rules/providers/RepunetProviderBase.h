#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "cloud/modinfo/IModuleInfoCache.h"
#include "common/identifiers/UniqueModuleIdentifier.h"
#include "events/model/BaseEvent.h"
#include "events/model/CloudData.h"
#include "rules/engine/IConditionEvaluationCtx.h"
#include "rules/providers/PropertiesProviderCRT.h"

namespace rules
{

// The cloud reputation of the module an event is evaluated on, as the module information cache
// holds it; `Visitor` picks the module. The cache is read at most once per module and the answer
// kept across events of the same module, also when the cache had nothing.
template <class Derived, class Visitor>
class RepunetProviderBase : public PropertiesProviderCRT<Derived>
{
public:
    enum Property : unsigned
    {
        Reputation = 0,
        Popularity = 1,
        Age = 2,
    };

    static constexpr std::array<PropertyDescriptor, 3> kProperties{{
        {Reputation, u"Reputation", PT_Integer},
        {Popularity, u"Popularity", PT_Integer},
        {Age, u"Age", PT_Integer},
    }};

    // The cache outlives the provider and its clones, which share it.
    explicit RepunetProviderBase(cloudutils::IModuleInfoCache& cache) : m_cache(&cache) {}

    // A copy starts without a module, so its first bind takes the module anew.
    RepunetProviderBase(const RepunetProviderBase& other)
        : PropertiesProviderCRT<Derived>(other),
          m_cache(other.m_cache),
          m_loaded(other.m_loaded),
          m_cloudData(other.m_cloudData)
    {
    }

    bool bind(IConditionEvaluationCtx& context) override
    {
        const events::BaseEvent* event = context.event();
        if (event == nullptr)
            return false;
        Visitor visitor(context, true);
        event->accept(visitor);
        if (visitor.moduleId.empty())
            return false;
        if (!visitor.moduleId.matches(m_hashes))
        {
            m_hashes = visitor.moduleId;
            m_loaded = false;
        }
        return true;
    }

    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_Integer>* view) override
    {
        if (!m_loaded)
        {
            m_cloudData = cloudutils::CloudData{};
            (void)m_cache->getModuleRepunet(m_hashes, m_cloudData);
            m_loaded = true;
        }
        switch (propertyIndex)
        {
        case Reputation:
            if (!m_cloudData.reputation || !m_cloudData.status)
                return false;
            view->value = reputationScore(static_cast<std::int32_t>(*m_cloudData.status),
                                          static_cast<std::int32_t>(*m_cloudData.reputation));
            return true;
        case Popularity:
            if (!m_cloudData.volume)
                return false;
            view->value = static_cast<std::int64_t>(*m_cloudData.volume);
            return true;
        case Age:
            if (!m_cloudData.age)
                return false;
            view->value = *m_cloudData.age;
            return true;
        default:
            return false;
        }
    }

    // The score rules compare: 9 for a module the service calls clean, 1 for a malicious one, else
    // the service's reputation turned round (10 minus it).
    static std::int64_t reputationScore(std::int32_t status, std::int32_t reputation) noexcept
    {
        if (status == 1)
            return 9;
        if (status == 128 || status == 129)
            return 1;
        return static_cast<std::int32_t>(10u - static_cast<std::uint32_t>(reputation));
    }

private:
    cloudutils::IModuleInfoCache* m_cache;
    utils::UniqueModuleIdentifier m_hashes;
    bool m_loaded = false;
    cloudutils::CloudData m_cloudData;
};

}  // namespace rules
