/*
 * Keeps condition results per ancestor level in sequences that grow on demand and records which
 * conditions were stored, so that clear() refills just those.
 */
#include "rules/engine/AncestorEvaluations.h"

#include <algorithm>

namespace rules
{

void AncestorEvaluations::resize(std::size_t conditionCount)
{
    m_sequences.clear();
    m_sequences.resize(conditionCount);
    m_touched.clear();
}

void AncestorEvaluations::clear()
{
    // Refilling with kEmpty keeps the grown lengths, so later events need no new allocation for
    // those levels.
    for (std::uint32_t index : m_touched)
        std::fill(m_sequences[index].begin(), m_sequences[index].end(), kEmpty);
    m_touched.clear();
}

AncestorEvaluations::Sequence& AncestorEvaluations::slotFor(std::uint32_t index, std::uint32_t level)
{
    Sequence& sequence = m_sequences.at(index);
    // Level 4 maps to entry 0 and level 6 to entry 2, which needs a length of 3; a level below 4
    // would wrap around.
    const std::size_t entry = level - 4;
    if (sequence.size() <= entry)
        sequence.resize(entry + 1, kEmpty);
    return sequence;
}

std::uint8_t AncestorEvaluations::get(std::uint32_t index, std::uint32_t level)
{
    return slotFor(index, level)[level - 4];
}

void AncestorEvaluations::store(std::uint32_t index, std::uint32_t level, std::uint8_t value)
{
    slotFor(index, level)[level - 4] = value;
    m_touched.insert(index);
}

}  // namespace rules
