/*
 * Keeps one provider per component name in an ordered map and makes independent copies of the
 * whole collection. A prototype set is built from factories and then cloned; cloneConditions,
 * called on the copy, ties each cloned condition to the copy's provider of the same name. The copy
 * must therefore be filled before conditions are cloned against it.
 */
#include "rules/providers/PropertiesProviderSet.h"

#include "rules/providers/IPropertiesProvider.h"

#include <algorithm>

namespace rules
{

PropertiesProviderSet::~PropertiesProviderSet() = default;

PropertiesProviderSet PropertiesProviderSet::fromFactories(std::span<const PropertiesProviderFactory> factories,
                                                           std::vector<std::u16string>& rejected)
{
    PropertiesProviderSet set;
    for (const PropertiesProviderFactory& factory : factories)
    {
        std::unique_ptr<IPropertiesProvider> provider = factory ? factory() : nullptr;
        // The name is copied first because add takes the provider over and destroys it on refusal,
        // leaving nothing to report.
        std::u16string name = provider ? std::u16string(provider->componentName()) : std::u16string();
        if (!set.add(std::move(provider)))
            rejected.push_back(std::move(name));
    }
    return set;
}

bool PropertiesProviderSet::add(std::unique_ptr<IPropertiesProvider> provider)
{
    if (!provider)
        return false;
    std::u16string name(provider->componentName());
    // On a taken name try_emplace does not move from the provider, so the earlier entry stays and
    // the newcomer dies with this parameter.
    return m_providers.try_emplace(std::move(name), std::move(provider)).second;
}

IPropertiesProvider* PropertiesProviderSet::find(std::u16string_view componentName) const
{
    const auto found = m_providers.find(componentName);
    return found == m_providers.end() ? nullptr : found->second.get();
}

void PropertiesProviderSet::forEach(const std::function<void(IPropertiesProvider&)>& visit) const
{
    for (const auto& [name, provider] : m_providers)
        visit(*provider);
}

PropertiesProviderSet PropertiesProviderSet::clone() const
{
    PropertiesProviderSet copy;
    for (const auto& [name, provider] : m_providers)
        copy.m_providers.emplace(name, provider->clone());
    return copy;
}

void PropertiesProviderSet::resetAll()
{
    for (auto& [name, provider] : m_providers)
    {
        provider->bound = false;
        provider->reset();
    }
}

std::vector<IPropertiesProvider*> PropertiesProviderSet::providersReadBy(const ConditionTable& conditions)
{
    std::vector<IPropertiesProvider*> providers;
    for (const std::unique_ptr<ICondition>& condition : conditions)
    {
        IPropertiesProvider* provider = condition ? condition->propertiesProvider() : nullptr;
        // Conditions reading A, B, A yield A, B: the search drops the repeat and keeps the order
        // of first use.
        if (provider != nullptr && std::find(providers.begin(), providers.end(), provider) == providers.end())
            providers.push_back(provider);
    }
    return providers;
}

void PropertiesProviderSet::resetEach(std::span<IPropertiesProvider* const> providers)
{
    // Entries are dereferenced unchecked, so the list must hold no null, as providersReadBy
    // ensures.
    for (IPropertiesProvider* provider : providers)
    {
        provider->bound = false;
        provider->reset();
    }
}

bool PropertiesProviderSet::cloneConditions(const ConditionTable& source, ConditionTable& out) const
{
    ConditionTable cloned;
    cloned.reserve(source.size());
    for (const std::unique_ptr<ICondition>& condition : source)
    {
        // Stays null for a condition that reads no provider, which is then cloned without one.
        IPropertiesProvider* target = nullptr;
        if (const IPropertiesProvider* original = condition->propertiesProvider())
        {
            target = find(original->componentName());
            if (target == nullptr)
            {
                out.clear();
                return false;
            }
        }
        cloned.push_back(condition->clone(target));
    }
    // The table is built aside and moved in only after every component was found, so the caller
    // never sees a partly rebuilt one.
    out = std::move(cloned);
    return true;
}

}  // namespace rules
