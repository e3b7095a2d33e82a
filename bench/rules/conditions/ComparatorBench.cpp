/*
 * Times single property comparators and a logical AND on prepared values, so the figures cover
 * condition evaluation alone. Each benchmark fills a fake provider and builds its conditions
 * before the loop, and the loop then evaluates against one reused fake context. Comparators
 * receive the provider by address, so the provider is declared before them and outlives them.
 */
#include <benchmark/benchmark.h>

#include <arpa/inet.h>

#include "rules/conditions/LogicalAnd.h"
#include "rules/conditions/PropertyComparator.h"
#include "tests/rules/conditions/FakeConditionContext.h"
#include "tests/rules/conditions/FakePropertiesProvider.h"

namespace
{

using Op = rules::EComparisonOperator;

// Parses through the property type's own parser during setup, which keeps parsing out of the timed
// loop.
rules::IpV4Network comparatorBenchNetwork(const char16_t* text)
{
    rules::IpV4Network value;
    rules::PropertyType<rules::PT_IpAddressV4>::parseValue(text, value, 0);
    return value;
}

// One text search per event: the command-line "contains" test that most rules carry.
void BM_TextContains(benchmark::State& state)
{
    vqtest::FakePropertiesProvider provider(u"ProcessInfo", {{u"CommandLine", rules::PT_String}});
    // The match starts at index 401, after 400 letters and a space, so the search has to cross the
    // whole filler first.
    provider.setText<rules::PT_String>(0, std::u16string(400, u'a') + u" -encodedcommand zq");
    rules::PropertyComparator<rules::PT_String, Op::Contains> comparator(&provider, 0, u"-encodedcommand");
    rules::ConditionTable table;
    vqtest::FakeConditionContext context(table);
    for (auto _ : state)
        benchmark::DoNotOptimize(comparator.evaluate(context));
}
BENCHMARK(BM_TextContains);

// An "in" list of networks scanned in document order, the address in the last one.
void BM_IpV4InList(benchmark::State& state)
{
    vqtest::FakePropertiesProvider provider(u"Network", {{u"IpAddressV4", rules::PT_IpAddressV4}});
    std::vector<rules::IpV4Network> networks;
    for (int i = 0; i < 20; ++i)
    {
        // The modulo keeps the octet to one digit: i = 13 gives 3. Twenty passes therefore produce
        // ten networks twice each, none holding the tested address.
        const std::u16string text = u"10." + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)) + u".0.0/16";
        networks.push_back(comparatorBenchNetwork(text.c_str()));
    }
    networks.push_back(comparatorBenchNetwork(u"192.168.0.0/16"));
    in_addr address{};
    inet_pton(AF_INET, "192.168.1.1", &address);
    // inet_pton leaves s_addr in network byte order, and it is passed on unconverted.
    provider.set<rules::PT_IpAddressV4>(0, address.s_addr);
    rules::PropertyComparator<rules::PT_IpAddressV4, Op::In> comparator(&provider, 0, networks);
    rules::ConditionTable table;
    vqtest::FakeConditionContext context(table);
    for (auto _ : state)
        benchmark::DoNotOptimize(comparator.evaluate(context));
}
BENCHMARK(BM_IpV4InList);

// An AND of three comparisons through the context, none decisive before the last.
void BM_AndOfThree(benchmark::State& state)
{
    vqtest::FakePropertiesProvider provider(u"ProcessInfo", {{u"Pid", rules::PT_Integer}});
    provider.set<rules::PT_Integer>(0, 1234);
    rules::ConditionTable table;
    table.push_back(std::make_unique<rules::PropertyComparator<rules::PT_Integer, Op::Greater>>(&provider, 0, 4));
    table.push_back(std::make_unique<rules::PropertyComparator<rules::PT_Integer, Op::Less>>(&provider, 0, 99999));
    // 1234 is greater than 4 and less than 99999 but is not 7, so only this third operand makes
    // the AND false.
    table.push_back(std::make_unique<rules::PropertyComparator<rules::PT_Integer, Op::Is>>(&provider, 0, 7));
    // The ids are positions in the table: the operands sit at 0 to 2 and the AND itself lands at
    // 3.
    table.push_back(std::make_unique<rules::LogicalAnd>(std::vector<rules::ConditionId>{0, 1, 2}));
    vqtest::FakeConditionContext context(table);
    for (auto _ : state)
    {
        // Emptied on each pass so that entries do not pile up over the iterations; the clearing is
        // part of the measured time.
        context.evaluated.clear();
        benchmark::DoNotOptimize(table[3]->evaluate(context));
    }
}
BENCHMARK(BM_AndOfThree);

}  // namespace
