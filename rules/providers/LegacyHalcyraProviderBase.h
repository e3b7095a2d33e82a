#pragma once

#include <array>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "common/utils/TextConversion.h"
#include "db/groups/INode.h"
#include "rules/providers/CaseInsensitiveLess.h"
#include "rules/providers/HalcyraProviderBase.h"

namespace rules
{

// The safe-flag components as older rules know them: besides "Safe", the evaluated computer's name,
// its group's name and the names of all groups above it, lower-cased, each made at its first read
// after a change of computer. The hierarchy always holds "all", the root's word, and a rule may not
// ask for it (every computer is under the root).
template <class Derived, class Visitor>
class LegacyHalcyraProviderBase : public HalcyraProviderBase<Derived, Visitor>
{
    using Base = HalcyraProviderBase<Derived, Visitor>;

public:
    enum Property : unsigned
    {
        Safe = 0,
        ComputerName = 1,
        ComputerGroup = 2,
        ComputerGroupHierarchy = 3,
    };

    static constexpr std::array<PropertyDescriptor, 4> kProperties{{
        {Safe, u"Safe", PT_Bool},
        {ComputerName, u"ComputerName", PT_String},
        {ComputerGroup, u"ComputerGroup", PT_String},
        {ComputerGroupHierarchy, u"ComputerGroupHierarchy", PT_StringsSet},
    }};

    // The cache outlives the provider and its clones, which share it.
    explicit LegacyHalcyraProviderBase(cloudutils::IModuleInfoCache& cache) : Base(cache) {}
    LegacyHalcyraProviderBase(const LegacyHalcyraProviderBase&) = default;

    bool bind(IConditionEvaluationCtx& context) override
    {
        if (context.sharedState() != m_computer)
        {
            m_computer = context.sharedState();
            m_name.reset();
            m_groupName.reset();
            m_hierarchy.reset();
        }
        return Base::bind(context);
    }

    using Base::getProperty;

    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_String>* view) override
    {
        if (!m_computer)
            return false;
        if (propertyIndex == ComputerName)
        {
            if (!m_name)
                m_name = lowerCased(m_computer->name().name);
            view->value = *m_name;
            return true;
        }
        if (propertyIndex == ComputerGroup)
        {
            if (!m_groupName)
            {
                const groups::INodePtr group = m_computer->getParent();
                m_groupName = group ? lowerCased(group->name().name) : std::u16string(kAllWord);
            }
            view->value = *m_groupName;
            return true;
        }
        return false;
    }

    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_StringsSet>* view) override
    {
        if (propertyIndex != ComputerGroupHierarchy || !m_computer)
            return false;
        if (!m_hierarchy)
        {
            m_hierarchy.emplace();
            for (groups::INodePtr node = m_computer->getParent(); node; node = node->getParent())
                m_hierarchy->insert(lowerCased(node->name().name));
            m_hierarchy->insert(std::u16string(kAllWord));
        }
        view->value = OrderedSetView<std::u16string>(*m_hierarchy);
        return true;
    }

    bool parseValue(unsigned propertyIndex, std::u16string_view text, PropertyTypeValue<PT_StringsSet>& value,
                    std::uint32_t platform) override
    {
        if (propertyIndex != ComputerGroupHierarchy || equalsIgnoringCase(text, kAllWord))
            return false;
        return PropertyType<PT_StringsSet>::parseValue(text, value.value, platform);
    }

private:
    static constexpr std::u16string_view kAllWord = u"all";

    static std::u16string lowerCased(const std::u16string& text)
    {
        std::u16string lower = text;
        utils::toLowerInPlace(lower);
        return lower;
    }

    std::shared_ptr<groups::INode> m_computer;
    std::optional<std::u16string> m_name;
    std::optional<std::u16string> m_groupName;
    std::optional<std::set<std::u16string>> m_hierarchy;
};

}  // namespace rules
