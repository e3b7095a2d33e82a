// Per-event cost of the user logon, DNS and system information components on real events and a real
// evaluation context: what every evaluator pays for each event of these kinds.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "common/utils/SystemTimeSource.h"
#include "events/model/DnsResolveEvent.h"
#include "events/model/UserRemoteLogonActivityEvent.h"
#include "rules/conditions/ICondition.h"
#include "rules/definitions/ErrorInfo.h"
#include "rules/definitions/XmlHelpers.h"
#include "rules/engine/EvaluationCtx.h"
#include "rules/language/ExpressionParser.h"
#include "rules/language/IExpressionParserSite.h"
#include "rules/providers/BuiltInPropertiesProviders.h"
#include "rules/providers/DnsInfoProvider.h"
#include "rules/providers/PropertiesProviderSet.h"
#include "rules/providers/SystemInfoProvider.h"
#include "rules/providers/UserLogonDataProvider.h"
#include "tests/support/FakeGroupsManager.h"
#include "tests/support/FakeTreeNode.h"
#include "tests/support/RecordingReporter.h"

namespace
{

// The mixed-case names matter to the benchmarks that read or compare the query, since text without
// capitals would leave case handling with nothing to change.
events::DnsResolveEvent benchDnsEvent()
{
    events::DnsResolveEvent event(nullptr, utils::TimePoint{});
    event.query = u"Telemetry.Contoso-Updates.EXAMPLE.com";
    // Four answers of three kinds: one name, two IPv4 and one IPv6. The second IPv4 answer repeats
    // a kind, which matters when the kinds are read as a set.
    event.replies = {events::DnsNameAnswer{5, u"edge.Example.NET"}, events::DnsIpv4Answer{{93, 184, 216, 34}},
                     events::DnsIpv4Answer{{93, 184, 216, 35}},
                     events::DnsIpv6Answer{{0x26, 0x06, 0x28, 0, 0x02, 0x20, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1}}};
    return event;
}

// Fills the three fields that the logon benchmark reads, namely logon type, authentication package
// and address, along with a few it does not.
events::UserRemoteLogonActivityEvent benchLogonEvent()
{
    events::UserRemoteLogonActivityEvent event(nullptr, utils::TimePoint{}, 1);
    event.logonType = events::UserLogonActivityEvent::LogonType{10};
    event.authenticationPackageName = u"Negotiate";
    event.logonProcessName = u"User32";
    event.elevatedToken = true;
    event.hostname = u"WORKSTATION-17";
    // Given in IPv4 form because the benchmark asks for the IPv4 address property.
    event.address = utils::IpAddress{utils::IpV4Bytes{10, 20, 30, 40}, 3389};
    return event;
}

// A real evaluation context started on one event.
struct BenchContext
{
    // The context is given the event's address, so the event must outlive this object; the
    // benchmarks declare it first. Classifying precedes init, which takes the classified event.
    // The node may stay null unless a provider needs to know the computer.
    explicit BenchContext(const events::BaseEvent& event, std::shared_ptr<groups::INode> node = nullptr)
        : context(reporter, 0, table, std::move(node), time)
    {
        context.classifiedEvent().classify(&event);
        context.init(context.classifiedEvent());
    }

    vqtest::RecordingReporter reporter{0};
    // Stays empty, since the providers are bound directly and the compiled conditions live in a
    // table of their own.
    rules::ConditionTable table;
    utils::SystemTimeSource time;
    // Must remain the last member: it is constructed from the reporter, table and time source
    // above, and members are initialised in declaration order and destroyed in reverse.
    rules::EvaluationCtx context;
};

// Bind, read the query and the answer types, reset: one DNS event as the evaluator sees it.
void BM_DnsInfoPerEvent(benchmark::State& state)
{
    const events::DnsResolveEvent event = benchDnsEvent();
    BenchContext bench(event);
    rules::DnsInfoProvider provider;
    // The type of the view passed in selects which getProperty is called, so each property needs a
    // view of its own type.
    rules::PropertyTypeView<rules::PT_String> query;
    rules::PropertyTypeView<rules::PT_DnsResponseTypeSet> types;
    for (auto _ : state)
    {
        // One bind serves both reads, so its cost is counted once per event however many
        // properties are asked for.
        benchmark::DoNotOptimize(provider.bind(bench.context));
        benchmark::DoNotOptimize(provider.getProperty(rules::DnsInfoProvider::DnsQuery, &query));
        benchmark::DoNotOptimize(provider.getProperty(rules::DnsInfoProvider::DnsResponseType, &types));
        provider.reset();
    }
}
BENCHMARK(BM_DnsInfoPerEvent);

void BM_UserLogonDataPerEvent(benchmark::State& state)
{
    const events::UserRemoteLogonActivityEvent event = benchLogonEvent();
    BenchContext bench(event);
    rules::UserLogonDataProvider provider;
    rules::PropertyTypeView<rules::PT_Integer> logonType;
    rules::PropertyTypeView<rules::PT_String> package;
    rules::PropertyTypeView<rules::PT_IpAddressV4> address;
    // Three reads of different types, an integer, a text and an address, share a single bind and
    // reset.
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(provider.bind(bench.context));
        benchmark::DoNotOptimize(provider.getProperty(rules::UserLogonDataProvider::LogonType, &logonType));
        benchmark::DoNotOptimize(
            provider.getProperty(rules::UserLogonDataProvider::AuthenticationPackageName, &package));
        benchmark::DoNotOptimize(provider.getProperty(rules::UserLogonDataProvider::IpAddressV4, &address));
        provider.reset();
    }
}
BENCHMARK(BM_UserLogonDataPerEvent);

// The computer's record is fetched once per evaluator; every later event reads the kept copy.
void BM_SystemInfoPerEvent(benchmark::State& state)
{
    // Declared before the provider that is built on it, so it is destroyed after the provider.
    vqtest::FakeGroupsManager groupsManager;
    da::GroupMachineInfo record;
    record.osFamily = 0;
    record.osArchitecture = 1;
    record.osVersion = "Windows Server 2022 Datacenter";
    // The key has to equal the id of the tree node given to the context below, because that 7 is
    // what ties the event's computer to this record.
    groupsManager.machineData[7] = record;
    const events::DnsResolveEvent event = benchDnsEvent();
    BenchContext bench(event, std::make_shared<vqtest::FakeTreeNode>(7, da::NodeInfo(u"pc", {})));
    // Created once outside the loop, so the single fetch is spread over all iterations and the
    // result tends towards the cost of reading the kept copy. Creating it per iteration would time
    // the fetch instead.
    rules::SystemInfoProvider provider(groupsManager);
    rules::PropertyTypeView<rules::PT_String> version;
    rules::PropertyTypeView<rules::PT_Integer> family;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(provider.bind(bench.context));
        benchmark::DoNotOptimize(provider.getProperty(rules::SystemInfoProvider::SystemVersion, &version));
        benchmark::DoNotOptimize(provider.getProperty(rules::SystemInfoProvider::SystemType, &family));
        provider.reset();
    }
}
BENCHMARK(BM_SystemInfoPerEvent);

// Compiles conditions on the components through the rule language.
class BenchSite final : public rules::IExpressionParserSite
{
public:
    // Instantiates the built-in providers into a set that the site owns. Conditions compiled here
    // are built against that set, so they must not be used after the site is gone.
    BenchSite()
    {
        std::vector<std::u16string> rejected;
        providers = rules::PropertiesProviderSet::fromFactories(rules::builtInPropertiesProviderFactories(), rejected);
    }

    // The set keeps ownership; the caller gets a plain pointer.
    rules::IPropertiesProvider* findPropertiesProvider(std::u16string_view componentName) override
    {
        return providers.find(componentName);
    }
    // Takes ownership and returns the entry's position as its id: the first condition gets 0, the
    // third gets 2. Entries must not be removed or reordered, or ids already handed out would
    // point to other conditions.
    rules::ConditionId addCondition(std::unique_ptr<rules::ICondition> condition) override
    {
        table.push_back(std::move(condition));
        return static_cast<rules::ConditionId>(table.size() - 1);
    }

    // Parses one XML expression and returns the id the parser reports for it. The parser calls
    // back into this site to find providers and add conditions, so one call may append more than
    // one table entry.
    rules::ConditionId compile(const std::string& text)
    {
        pugi::xml_document document;
        document.load_buffer(text.data(), text.size());
        // Held in a named local so that it lives through the parse; an ignored result would be
        // destroyed at once.
        const auto source = utils::xml::rememberSourceText(document, text);
        utils::ErrorInfo error;
        rules::ConditionId id = 0;
        // Failure throws with the parser's messages, so the initial 0 in id is never returned as
        // if it were a compiled condition.
        if (!rules::ExpressionParser::parse(*this, document.first_child(), error, 0, 0, id))
            throw std::runtime_error(error.messages.render());
        return id;
    }

    // Declared before the table so that the conditions are destroyed before the providers they
    // were compiled against.
    rules::PropertiesProviderSet providers;
    rules::ConditionTable table;
};

// Three DNS conditions of a rule evaluated on one lookup, with the provider reset after the event.
void BM_DnsRuleConditionsPerEvent(benchmark::State& state)
{
    BenchSite site;
    // All three suit the sample lookup: the query ends in the given domain if letter case is
    // ignored, the IPv4 answers share the network's first two octets, and the query's 37
    // characters exceed 30. Braced initialisers run left to right, so the conditions enter the
    // table in the order written.
    const std::vector<rules::ConditionId> ids = {
        site.compile("<operation type='DnsRequest'><condition component='DnsInfo' property='DnsQuery' "
                     "condition='ends' value='.example.com'/></operation>"),
        site.compile("<operation type='DnsRequest'><condition component='DnsInfo' property='DnsResponseIpAddressV4' "
                     "condition='contains' value='93.184.0.0/16'/></operation>"),
        site.compile("<operation type='DnsRequest'><condition component='DnsInfo' property='DnsQueryLength' "
                     "condition='greater' value='30'/></operation>"),
    };
    const events::DnsResolveEvent event = benchDnsEvent();
    BenchContext bench(event);
    // Looked up once, in the same set that the parser consults, so the loop pays for no search by
    // name.
    rules::IPropertiesProvider* provider = site.providers.find(u"DnsInfo");
    for (auto _ : state)
    {
        // Calls the conditions straight from the site's table, because the context was built on
        // its own empty one.
        for (const rules::ConditionId id : ids)
            benchmark::DoNotOptimize(site.table[id]->evaluate(bench.context));
        // Runs once after all three conditions, so whatever the provider keeps for the first can
        // serve the others. Resetting inside the inner loop would make each condition start
        // afresh.
        provider->reset();
    }
}
BENCHMARK(BM_DnsRuleConditionsPerEvent);

}  // namespace
