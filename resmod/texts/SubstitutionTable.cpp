#include "resmod/texts/SubstitutionTable.h"

namespace resmod
{
namespace
{
using Kind = ApplicabilityCondition::Kind;

std::unique_ptr<SubstitutionTable> g_texts;
std::unique_ptr<SubstitutionTable> g_console;
const SubstitutionTable g_empty;

std::unique_ptr<ApplicabilityCondition> allOf(std::initializer_list<const char*> texts)
{
    std::vector<std::unique_ptr<ApplicabilityCondition>> members;
    for (const char* text : texts)
        members.push_back(ApplicabilityCondition::parse(text));
    return ApplicabilityCondition::set(Kind::AllOf, std::move(members));
}
}  // namespace

void SubstitutionTable::addRow(std::unique_ptr<ApplicabilityCondition> condition, std::vector<TextSubstitution> pairs)
{
    m_rows.push_back(Row{std::move(condition), std::move(pairs)});
}

template <typename Holds>
std::optional<std::uint32_t> SubstitutionTable::find(std::uint32_t textId, Holds holds) const
{
    for (const Row& row : m_rows)
    {
        if (!holds(*row.condition))
            continue;
        for (const TextSubstitution& pair : row.pairs)
        {
            if (pair.from == textId)
                return pair.to;
        }
    }
    return std::nullopt;
}

std::optional<std::uint32_t> SubstitutionTable::substitute(std::uint32_t textId) const
{
    return find(textId, [](const ApplicabilityCondition& condition) { return condition.holdsForHost(); });
}

std::optional<std::uint32_t> SubstitutionTable::substituteFor(std::uint32_t textId, const PropertyList& list) const
{
    return find(textId, [&list](const ApplicabilityCondition& condition) { return condition.holdsFor(list); });
}

void buildSubstitutionTables()
{
    // How this product words its texts for the kinds of product it is shown for.
    auto texts = std::make_unique<SubstitutionTable>();
    // Home products show web accesses without the account's identifiers.
    texts->addRow(ApplicabilityCondition::parse("App.Type == Home"),
                  {{0x20000000, 0x20000006}, {0x0B02000F, 0x0B020001}});
    texts->addRow(allOf({"App.ProductType =~ ^(SRV|FSRV)-", "App.Version >= 12.0"}), {{0x20000000, 0x20000007}});
    texts->addRow(ApplicabilityCondition::parse("App.PackageId =~ [254, 300]"), {{0x20000004, 0x20000009}});
    texts->addRow(ApplicabilityCondition::parse("OS.Type == Linux"), {{0x20000001, 0x20000008}});
    texts->addRow(ApplicabilityCondition::always(), {{0x2000000A, 0x20000001}});
    auto console = std::make_unique<SubstitutionTable>();
    console->addRow(ApplicabilityCondition::parse("App.Type == TALISO"), {{0x1E00000D, 0x1E00002A}});
    g_texts = std::move(texts);
    g_console = std::move(console);
}

void releaseSubstitutionTables() noexcept
{
    g_console.reset();
    g_texts.reset();
}

const SubstitutionTable& textSubstitutionTable()
{
    return g_texts ? *g_texts : g_empty;
}

const SubstitutionTable& consoleSubstitutionTable()
{
    return g_console ? *g_console : g_empty;
}

std::uint32_t substituteTextId(std::uint32_t textId)
{
    return textSubstitutionTable().substitute(textId).value_or(textId);
}
}  // namespace resmod
