#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "cloud/modinfo/IModuleInfoCache.h"
#include "common/identifiers/UniqueModuleIdentifier.h"
#include "db/groups/INode.h"
#include "events/model/BaseEvent.h"
#include "rules/engine/IConditionEvaluationCtx.h"
#include "rules/providers/PropertiesProviderCRT.h"

namespace rules
{

// Whether the module an event is evaluated on carries a server safe flag for the evaluated computer's
// group or any group above it; `Visitor` picks the module. The answer is kept until the module or
// the computer changes; a module the cache knows nothing about is asked again at every read. The
// rule editor does not offer these components.
template <class Derived, class Visitor>
class HalcyraProviderBase : public PropertiesProviderCRT<Derived>
{
public:
    enum Property : unsigned
    {
        Safe = 0,
    };

    static constexpr std::array<PropertyDescriptor, 1> kProperties{{
        {Safe, u"Safe", PT_Bool},
    }};

    // The cache outlives the provider and its clones, which share it.
    explicit HalcyraProviderBase(cloudutils::IModuleInfoCache& cache) : m_cache(&cache) {}
    HalcyraProviderBase(const HalcyraProviderBase&) = default;

    bool isOffered() const override { return false; }
    bool isPropertyOffered(unsigned propertyIndex) const override
    {
        (void)propertyIndex;
        return false;
    }

    // Always true: without a module "Safe" has no value, but the computer's properties still answer.
    bool bind(IConditionEvaluationCtx& context) override
    {
        m_hashFound = false;
        if (const events::BaseEvent* event = context.event(); event != nullptr)
        {
            Visitor visitor(context, false);
            event->accept(visitor);
            if (!visitor.moduleId.empty())
            {
                m_hashFound = true;
                if (!visitor.moduleId.matches(m_hashes))
                {
                    m_hashes = visitor.moduleId;
                    m_safeKnown = false;
                }
            }
        }
        if (context.sharedState() != m_computer)
        {
            m_computer = context.sharedState();
            m_groupIds.reset();
            m_safeKnown = false;
        }
        return true;
    }

    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_Bool>* view) override
    {
        if (propertyIndex != Safe || !m_hashFound)
            return false;
        if (!m_safeKnown)
        {
            std::vector<std::int32_t> flaggedGroups;
            if (!m_cache->getModuleSafeFlagTargets(m_hashes, flaggedGroups))
                return false;
            const std::set<std::int32_t>& hierarchy = groupsHierarchy();
            m_safe = false;
            for (const std::int32_t group : flaggedGroups)
                m_safe = m_safe || hierarchy.contains(group);
            m_safeKnown = true;
        }
        view->value = m_safe;
        return true;
    }

protected:
    // The ids of the computer and of every group above it up to the root; built once per computer.
    const std::set<std::int32_t>& groupsHierarchy()
    {
        if (!m_groupIds)
        {
            m_groupIds.emplace();
            for (groups::INodePtr node = m_computer; node; node = node->getParent())
                m_groupIds->insert(node->getId());
        }
        return *m_groupIds;
    }

private:
    cloudutils::IModuleInfoCache* m_cache;
    utils::UniqueModuleIdentifier m_hashes;
    bool m_hashFound = false;
    bool m_safeKnown = false;
    bool m_safe = false;
    std::shared_ptr<groups::INode> m_computer;
    std::optional<std::set<std::int32_t>> m_groupIds;
};

}  // namespace rules
