#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "resmod/texts/ApplicabilityCondition.h"

namespace resmod
{
struct TextSubstitution
{
    std::uint32_t from;
    std::uint32_t to;
};

// Rows of a condition and the text ids it replaces. The first row that holds and lists an id decides; an id is
// replaced at most once.
class SubstitutionTable
{
public:
    void addRow(std::unique_ptr<ApplicabilityCondition> condition, std::vector<TextSubstitution> pairs);

    std::optional<std::uint32_t> substitute(std::uint32_t textId) const;
    std::optional<std::uint32_t> substituteFor(std::uint32_t textId, const PropertyList& list) const;

private:
    struct Row
    {
        std::unique_ptr<ApplicabilityCondition> condition;
        std::vector<TextSubstitution> pairs;
    };
    template <typename Holds>
    std::optional<std::uint32_t> find(std::uint32_t textId, Holds holds) const;

    std::vector<Row> m_rows;
};

// The tables of the module, built at load: the one every text lookup by id passes through, and the one of the
// text ids of codes (18014).
const SubstitutionTable& textSubstitutionTable();
const SubstitutionTable& consoleSubstitutionTable();
void buildSubstitutionTables();
void releaseSubstitutionTables() noexcept;

// A text id as the module's own product words it.
std::uint32_t substituteTextId(std::uint32_t textId);
}  // namespace resmod
