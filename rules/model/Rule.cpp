/*
 * Builds a rule from its keys, metadata and compiled conditions, and derives from them the values
 * that evaluators read later. The work is done in the constructor; the other methods only read
 * what it stored.
 */
#include "rules/model/Rule.h"

namespace rules
{

Rule::Rule(RuleId key, RuleId secondKey, const RuleMetadata& metadata, OperationConditionTable&& conditions,
           std::int32_t explainLevel, bool forceSilent)
    : m_key(std::move(key)),
      m_secondKey(std::move(secondKey)),
      m_silent(metadata.isSilent() || forceSilent),
      m_conditionSummary(0),
      m_conditions(std::move(conditions)),
      // A silent definition never acts, whatever flags it was read with; a silence forced by the
      // caller leaves the flags alone.
      m_flags(metadata.isSilent() ? silentFlags : metadata.actions),
      m_actionParameters(metadata.actionParameters),
      m_explainLevel(explainLevel),
      m_targetOs(metadata.os),
      m_extendedDefinition(metadata.parameters),
      m_description(std::make_shared<const RuleDescription>(metadata.description()))
{
    // The member is read here because the parameter has already been emptied by the move. Bit 0 is
    // free in the step mask, so a process part with step mask 6 gives 7, and without one the
    // summary stays 6.
    m_conditionSummary = (m_conditions.hasProcessPart() ? 1u : 0u) | m_conditions.stepMask;
    // A level given by the caller wins; only 0 falls back to the name, where two marks give level
    // 2.
    if (m_explainLevel == 0)
        m_explainLevel = countExplainMarks(m_description->name);
}

bool Rule::isExtendedIncidentRule() const noexcept
{
    return vqr::isExtendedIncidentDefinition(m_extendedDefinition);
}

std::int32_t Rule::databaseId() const
{
    return databaseIdOf(m_key);
}

std::optional<std::pair<boost::uuids::uuid, boost::uuids::uuid>> Rule::cloudIdentity() const
{
    const auto* first = std::get_if<boost::uuids::uuid>(&m_key);
    const auto* second = std::get_if<boost::uuids::uuid>(&m_secondKey);
    // One UUID is not enough: a rule with a database id in either key has no cloud identity.
    if (first == nullptr || second == nullptr)
        return std::nullopt;
    return std::make_pair(*first, *second);
}

std::int32_t Rule::countExplainMarks(std::u16string_view name) noexcept
{
    std::int32_t count = 0;
    for (auto position = name.find(explainMark); position != std::u16string_view::npos;
         position = name.find(explainMark, position + 1))
        ++count;
    return count;
}

}  // namespace rules
