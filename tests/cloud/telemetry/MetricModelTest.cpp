#include <gtest/gtest.h>

#include <set>

#include "cloud/telemetry/DurationJson.h"
#include "cloud/telemetry/MetricPrototypes.h"
#include "cloud/telemetry/MetricTypes.h"
#include "common/json/JsonArray.h"
#include "common/serialization/JsonSerializer.h"

namespace telemetry
{
namespace
{

utils::JsonValuePtr parse(const std::string& text)
{
    // The parser wants an array or object root; scalars are taken out of a one-element array.
    utils::JsonValuePtr root = utils::JsonValue::parseTextShared("[" + text + "]", true);
    return root->asArray().elements().at(0);
}

Sample<long long> sampleOf(long long counter, long long sum, long long min, long long max)
{
    Sample<long long> s;
    s.count = counter;
    s.sum = sum;
    s.min = min;
    s.max = max;
    s.mean = counter ? double(sum) / double(counter) : 0;
    return s;
}

TEST(MetricMerge, KeyedCountersAddPerKeyAndTakeNewKeys)
{
    MetricsCounted first({{"a", {1}}, {"b", {2}}});
    MetricsCounted second({{"b", {5}}, {"c", {1}}});
    first.merge(second);
    ASSERT_EQ(first.entries().size(), 3u);
    EXPECT_EQ(first.entries().at("a").count, 1);
    EXPECT_EQ(first.entries().at("b").count, 7);
    EXPECT_EQ(first.entries().at("c").count, 1);
}

TEST(MetricMerge, OtherTypesLeaveTheMetricUnchanged)
{
    MetricsInt keyed("k", Value<long long>{4});
    keyed.merge(MetricInt(Value<long long>{9}));
    ASSERT_EQ(keyed.entries().size(), 1u);
    EXPECT_EQ(keyed.entries().at("k").value, 4);

    MetricInt single(Value<long long>{1});
    single.merge(MetricDouble(Value<double>{2.5}));
    single.merge(MetricCounted(Counter<long long>{3}));
    EXPECT_EQ(single.element().value, 1);
    single.merge(MetricInt(Value<long long>{8}));
    EXPECT_EQ(single.element().value, 8);
}

TEST(MetricMerge, SamplesCombineAndKeepTheirOutFields)
{
    MetricSampled a(sampleOf(2, 10, 3, 7));
    a.element().outFields = 11;
    a.merge(MetricSampled(sampleOf(1, 2, 2, 2)));
    EXPECT_EQ(a.element().count, 3);
    EXPECT_EQ(a.element().sum, 12);
    EXPECT_EQ(a.element().min, 2);
    EXPECT_EQ(a.element().max, 7);
    EXPECT_DOUBLE_EQ(a.element().mean, 4.0);
    EXPECT_EQ(a.element().outFields, 11);

    // A one-value sample merged into a default one sets min, max and mean.
    MetricSampledDuration d;
    d.merge(MetricSampledDuration(Sample<Seconds>::ofValue(Seconds(0.25))));
    EXPECT_EQ(d.element().min.count(), 0.25);
    EXPECT_EQ(d.element().max.count(), 0.25);
    EXPECT_EQ(d.element().mean.count(), 0.25);
}

TEST(MetricMerge, CloneIsIndependent)
{
    MetricsString original("x", Value<std::string>{"one"});
    auto copy = original.clone();
    original.entries().at("x").value = "two";
    EXPECT_STREQ(copy->typeName(), "MetricsString");
    EXPECT_EQ(static_cast<MetricsString&>(*copy).entries().at("x").value, "one");
}

std::set<std::string> asSet(const std::vector<std::string>& texts)
{
    return {texts.begin(), texts.end()};
}

TEST(MetricEntries, TextsOfEachShape)
{
    Sample<long long> none = sampleOf(2, 10, 3, 7);
    none.outFields = 0;
    Sample<long long> emptyWithAvg;
    emptyWithAvg.count = 0;
    emptyWithAvg.sum = 0;
    emptyWithAvg.min = 0;
    emptyWithAvg.max = 0;
    emptyWithAvg.outFields = 31;
    Sample<long long> all = sampleOf(3, 10, 1, 6);
    all.outFields = 31;
    Sample<Seconds> durations = Sample<Seconds>::ofValue(Seconds(1.0 / 3.0));
    durations.merge(Sample<Seconds>::ofValue(Seconds(2.5)));
    durations.outFields = 11;

    struct Case
    {
        std::unique_ptr<MetricInterface> metric;
        std::vector<std::string> expected;
    };
    Case cases[] = {
        {std::make_unique<MetricInt>(Value<long long>{-5}), {"{\r\n\"n\": -5\r\n}"}},
        // Doubles as an output stream writes them by default: six significant digits.
        {std::make_unique<MetricDouble>(Value<double>{1.0 / 3.0}), {"{\r\n\"n\": 0.333333\r\n}"}},
        {std::make_unique<MetricDouble>(Value<double>{1234567.0}), {"{\r\n\"n\": 1.23457e+06\r\n}"}},
        {std::make_unique<MetricString>(Value<std::string>{"a\"b"}), {"{\r\n\"n\": \"a\\\"b\"\r\n}"}},
        {std::make_unique<MetricCounted>(Counter<long long>{7}), {"{\r\n\"n\": 7\r\n}"}},
        {std::make_unique<MetricSampled>(none), {"{\r\n\"n\": {}\r\n}"}},
        {std::make_unique<MetricSampled>(emptyWithAvg),
         {"{\r\n\"n\": {\r\n\"counter\": 0,\r\n\"sum\": 0,\r\n\"min\": 0,\r\n\"max\": 0\r\n}\r\n}"}},
        {std::make_unique<MetricSampled>(all),
         {"{\r\n\"n\": {\r\n\"counter\": 3,\r\n\"sum\": 10,\r\n\"min\": 1,\r\n\"max\": 6,\r\n\"avg\": "
          "3.33333\r\n}\r\n}"}},
        {std::make_unique<MetricSampledDuration>(durations),
         {"{\r\n\"n\": {\r\n\"counter\": 2,\r\n\"sum\": 2.83333,\r\n\"max\": 2.5\r\n}\r\n}"}},
        {std::make_unique<MetricsString>(), {}},
        {std::make_unique<MetricsCountedDuration>("k", Counter<Seconds>{Seconds(1.5)}),
         {"{\r\n\"n\": {\r\n\"id\": \"k\",\r\n\"value\": 1.5\r\n}\r\n}"}},
        {std::make_unique<MetricsString>(MetricsString::Map{{"a", {"x"}}, {"b", {"y"}}}),
         {"{\r\n\"n\": {\r\n\"id\": \"a\",\r\n\"value\": \"x\"\r\n}\r\n}",
          "{\r\n\"n\": {\r\n\"id\": \"b\",\r\n\"value\": \"y\"\r\n}\r\n}"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.metric->typeName());
        EXPECT_EQ(asSet(c.metric->toJsonEntries("n")), asSet(c.expected));
        EXPECT_EQ(c.metric->toJsonEntries("n").size(), c.expected.size());
    }
}

TEST(MetricEntries, ModuleCountersNeedAHash)
{
    utils::UniqueModuleIdentifier sha256Only = utils::UniqueModuleIdentifier::fromHexString(
        "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
    utils::UniqueModuleIdentifier both(
        utils::UniqueModuleIdentifier::fromHexString("0123456789abcdef0123456789abcdef01234567").sha1,
        sha256Only.sha256);
    MetricsUmidCounted metric(MetricsUmidCounted::Map{{sha256Only, {4}}, {utils::UniqueModuleIdentifier{}, {9}}});
    EXPECT_EQ(metric.toJsonEntries("m"),
              std::vector<std::string>{"{\r\n\"m\": {\r\n\"sha256\": "
                                       "\"00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF\",\r\n"
                                       "\"value\": 4\r\n}\r\n}"});
    MetricsUmidCounted withBoth(both, Counter<long long>{2});
    EXPECT_EQ(
        withBoth.toJsonEntries("m"),
        std::vector<std::string>{"{\r\n\"m\": {\r\n\"sha1\": \"0123456789ABCDEF0123456789ABCDEF01234567\",\r\n"
                                 "\"sha256\": \"00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF\",\r\n"
                                 "\"value\": 2\r\n}\r\n}"});
    // Module counters are never read from JSON and never written into a serializer.
    EXPECT_FALSE(withBoth.clone()->fromJson(parse("{\"a\": 1}")));
    utils::JsonSerializer writer(true);
    withBoth.serialize(writer);
    EXPECT_EQ(writer.takeText(), "");
}

TEST(MetricEntries, NamesAreEscapedSoTheTextStaysJson)
{
    MetricInt metric(Value<long long>{1});
    const auto texts = metric.toJsonEntries("bad\"name");
    ASSERT_EQ(texts.size(), 1u);
    utils::JsonValuePtr parsed = utils::JsonValue::parseTextShared(texts[0], true);
    EXPECT_EQ(parsed->asObject().find("bad\"name")->intValue(), 1);
}

TEST(MetricSerialize, ValuesBareSamplesWithAllMembers)
{
    auto text = [](const MetricInterface& metric) {
        utils::JsonSerializer writer(true);
        metric.serialize(writer);
        return writer.takeText();
    };
    Sample<long long> s = sampleOf(2, 10, 3, 7);
    s.outFields = 0;
    EXPECT_EQ(text(MetricInt(Value<long long>{3})), "3");
    EXPECT_EQ(text(MetricString(Value<std::string>{"t"})), "\"t\"");
    EXPECT_EQ(text(MetricSampled(s)), "{\"outFields\": 0,\"counter\": 2,\"sum\": 10,\"min\": 3,\"max\": 7,\"avg\": 5}");
    EXPECT_EQ(text(MetricsInt("k", Value<long long>{2})), "{\"k\": 2}");
    EXPECT_EQ(text(MetricSampledDuration(Sample<Seconds>::ofValue(Seconds(0.5)))),
              "{\"outFields\": 24,\"counter\": 1,\"sum\": 0.5,\"min\": 0.5,\"max\": 0.5,\"avg\": 0.5}");
}

TEST(MetricRead, SingleValues)
{
    struct Case
    {
        const char* typeName;
        const char* json;
        bool accepted;
    };
    const Case cases[] = {
        {"MetricInt", "5", true},
        {"MetricInt", "-5", true},
        {"MetricInt", "3.0", false},
        {"MetricInt", "18446744073709551615", false},
        {"MetricInt", "\"5\"", false},
        {"MetricString", "\"x\"", true},
        {"MetricString", "1", false},
        {"MetricCounted", "2", true},
        {"MetricCounted", "2.5", false},
        {"MetricSampled", "{\"counter\": 2, \"sum\": 10, \"min\": 3, \"max\": 7}", true},
        {"MetricSampled", "{\"counter\": 2, \"ravg\": 10, \"min\": 3, \"max\": 7}", true},
        {"MetricSampled", "{\"counter\": 2, \"sum\": 10, \"ravg\": 10, \"min\": 3, \"max\": 7}", false},
        {"MetricSampled", "{\"counter\": 2, \"min\": 3, \"max\": 7}", false},
        {"MetricSampled", "{\"counter\": 2, \"sum\": 10, \"max\": 7}", false},
        {"MetricSampled", "{\"counter\": 2, \"sum\": 1.5, \"min\": 3, \"max\": 7}", false},
        {"MetricSampled", "[1]", false},
        {"MetricSampledDuration",
         "{\"counter\": 1, \"sum\": {\"unit\": \"ms\", \"value\": 1500}, \"min\": 1.5, \"max\": 1.5}", true},
        {"MetricSampledDuration", "{\"counter\": 1, \"sum\": {\"unit\": \"Ms\", \"value\": 1}, \"min\": 1, \"max\": 1}",
         false},
        {"MetricsCounted", "{\"a\": 1, \"b\": \"x\"}", true},
        {"MetricsCounted", "{\"b\": \"x\"}", false},
        {"MetricsCounted", "{}", false},
        {"MetricsInt", "5", false},
    };
    const auto prototypes = createMetricPrototypes();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.typeName) + " " + c.json);
        std::unique_ptr<MetricInterface> metric;
        for (const auto& prototype : prototypes)
            if (std::string(prototype->typeName()) == c.typeName)
                metric = prototype->clone();
        ASSERT_TRUE(metric);
        EXPECT_EQ(metric->fromJson(parse(c.json)), c.accepted);
    }
    EXPECT_FALSE(prototypes[0]->clone()->fromJson(nullptr));
}

TEST(MetricRead, SampleFieldsAndDefaults)
{
    MetricSampled sampled;
    ASSERT_TRUE(sampled.fromJson(parse("{\"counter\": 2, \"sum\": 10, \"min\": 3, \"max\": 7}")));
    EXPECT_EQ(sampled.element().count, 2);
    EXPECT_EQ(sampled.element().sum, 10);
    EXPECT_DOUBLE_EQ(sampled.element().mean, 5.0);
    EXPECT_EQ(sampled.element().outFields, 24);

    ASSERT_TRUE(sampled.fromJson(parse("{\"outFields\": 3, \"counter\": 0, \"ravg\": 4, \"min\": 0, \"max\": 0}")));
    EXPECT_EQ(sampled.element().outFields, 3);
    EXPECT_EQ(sampled.element().sum, 4);
    EXPECT_EQ(sampled.element().mean, 0.0);

    ASSERT_TRUE(sampled.fromJson(parse("{\"counter\": 2, \"sum\": 10, \"min\": 3, \"max\": 7, \"avg\": 9.5}")));
    EXPECT_DOUBLE_EQ(sampled.element().mean, 9.5);

    MetricSampledDuration duration;
    ASSERT_TRUE(duration.fromJson(parse("{\"counter\": 2, \"sum\": {\"unit\": \"us\", \"value\": 3000000}, "
                                        "\"min\": {\"unit\": \"sec\", \"value\": 1}, \"max\": 2}")));
    EXPECT_DOUBLE_EQ(duration.element().sum.count(), 3.0);
    EXPECT_DOUBLE_EQ(duration.element().min.count(), 1.0);
    EXPECT_DOUBLE_EQ(duration.element().mean.count(), 1.5);

    MetricsSampled keyed;
    ASSERT_TRUE(keyed.fromJson(parse("{\"f\": {\"counter\": 1, \"sum\": 2, \"min\": 2, \"max\": 2}, \"g\": 3}")));
    ASSERT_EQ(keyed.entries().size(), 1u);
    EXPECT_EQ(keyed.entries().at("f").sum, 2);
}

TEST(MetricRead, DurationObjects)
{
    struct Case
    {
        const char* json;
        bool accepted;
        double seconds;
    };
    const Case cases[] = {
        {"{\"unit\": \"ms\", \"value\": 1500}", true, 1.5},
        {"{\"unit\": \"us\", \"value\": 250}", true, 0.00025},
        {"{\"unit\": \"sec\", \"value\": 2.5}", true, 2.5},
        {"{\"unit\": \"Ms\", \"value\": 1500}", false, 0},
        {"{\"unit\": \"ms\"}", false, 0},
        {"{\"value\": 1}", false, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.json);
        double seconds = 0;
        EXPECT_EQ(parseDurationSeconds(parse(c.json), seconds), c.accepted);
        if (c.accepted)
        {
            EXPECT_DOUBLE_EQ(seconds, c.seconds);
        }
    }
    double seconds = 0;
    EXPECT_FALSE(parseDurationSeconds(nullptr, seconds));
    EXPECT_THROW(parseDurationSeconds(parse("{\"unit\": 5, \"value\": 1}"), seconds), utils::JsonParserError);
    EXPECT_THROW(parseDurationSeconds(parse("{\"unit\": \"ms\", \"value\": \"x\"}"), seconds), utils::JsonParserError);
    // Inside a keyed metric the failing member is skipped.
    MetricsCountedDuration keyed;
    EXPECT_TRUE(
        keyed.fromJson(parse("{\"a\": {\"unit\": 5, \"value\": 1}, \"b\": {\"unit\": \"ms\", \"value\": 10}}")));
    EXPECT_EQ(keyed.entries().count("a"), 0u);
    EXPECT_DOUBLE_EQ(keyed.entries().at("b").count.count(), 0.01);
}

TEST(MetricPrototypesList, TenAcceptedTypesInOrder)
{
    const auto prototypes = createMetricPrototypes();
    std::vector<std::string> names;
    for (const auto& p : prototypes)
        names.emplace_back(p->typeName());
    EXPECT_EQ(names, (std::vector<std::string>{"MetricInt", "MetricString", "MetricSampled", "MetricSampledDuration",
                                               "MetricCounted", "MetricsCounted", "MetricsSampled",
                                               "MetricsSampledDuration", "MetricsString", "MetricsInt"}));
}

}  // namespace
}  // namespace telemetry
