/*
 * Feeds events through the generator and checks two results: the texts it appends to the caller's
 * vector, and the module identities it keeps in a map under the event id. Each process and module
 * gets an identity made from its own fill byte, so a wrong pick shows up as a different digest.
 * The first test covers which module is recorded for which event class, the second what happens
 * when two events share an id.
 */
#include "events/description/DetectionsTelemetryEventsGenerator.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "events/model/EventSamples.h"
#include "events/model/PrefixedPath.h"
#include "events/model/ProcessInfo.h"

namespace detections_telemetry_generator_test
{
namespace
{

using events::ProcessInfo;
using events::ProcessInfoPtr;
using utils::UniqueModuleIdentifier;

// The SHA-1 is the fill byte repeated and the SHA-256 the next byte repeated: 0x10 gives digests
// of 0x10 and 0x11. Without a SHA-256 the optional stays empty, which lets a test tell a partial
// identity from a full one.
UniqueModuleIdentifier identity(std::uint8_t fill, bool withSha256 = true)
{
    UniqueModuleIdentifier::Sha1Digest sha1{};
    sha1.fill(fill);
    std::optional<UniqueModuleIdentifier::Sha256Digest> sha256;
    if (withSha256)
    {
        sha256.emplace();
        sha256->fill(static_cast<std::uint8_t>(fill + 1));
    }
    return UniqueModuleIdentifier(std::optional(sha1), sha256);
}

// Path and pid are the same for every process here; only the unique id and the image identity tell
// two of them apart.
ProcessInfoPtr process(std::int64_t id, const UniqueModuleIdentifier& image)
{
    auto info = std::make_shared<ProcessInfo>();
    info->imagePath = events::PrefixedPath::fromFullPath(u"C:\\Tools\\tool.exe", events::PrefixedPath::Windows);
    info->pid = 100;
    info->uniqueIdentifier = id;
    info->imageIdentity = image;
    return info;
}

// Takes and returns the concrete event type, so an event can be built and given its id in one
// expression without losing its class.
template <typename Event>
Event withId(Event event, std::int64_t id)
{
    event.id = id;
    return event;
}

// The six classes that concern another module each record it under the event's id and still render;
// those without the process they name record nothing.
TEST(DetectionsTelemetryEventsGenerator, RecordsTheModuleEachOfTheSixClassesConcerns)
{
    // No expected row contains 0x10, so recording the acting process instead of the module it
    // touched would fail the test.
    const ProcessInfoPtr own = process(1, identity(0x10));
    const ProcessInfoPtr other = process(2, identity(0x20, false));

    events::OpenProcessEvent open = withId(events::OpenProcessEvent(own, eventsamples::kTime), 11);
    open.targetProcess = other;
    events::OpenProcessEvent openNoTarget = withId(events::OpenProcessEvent(own, eventsamples::kTime), 12);
    events::DllLoadEvent dll =
        withId(events::DllLoadEvent(own, eventsamples::kTime, 3, events::FileTarget{}, identity(0x30), false), 13);
    events::ModuleDropEvent drop = withId(events::ModuleDropEvent(own, eventsamples::kTime, identity(0x40)), 14);
    events::WmiExecutionEvent execution = withId(events::WmiExecutionEvent(own, eventsamples::kTime), 15);
    execution.clientProcess = other;
    events::WmiExecutionEvent executionNoClient = withId(events::WmiExecutionEvent(own, eventsamples::kTime), 16);
    events::WmiQueryEvent query = withId(events::WmiQueryEvent(own, eventsamples::kTime), 17);
    query.clientProcess = other;
    events::WmiQueryEvent queryNoClient = withId(events::WmiQueryEvent(own, eventsamples::kTime), 18);
    events::CodeInjectionEvent injection = withId(events::CodeInjectionEvent(own, eventsamples::kTime), 19);
    injection.targetProcess = other;
    events::CodeInjectionEvent injectionNoTarget = withId(events::CodeInjectionEvent(own, eventsamples::kTime), 20);
    // An event outside the six classes, as a control: it must render a text but record no hashes.
    events::HttpEvent http = withId(events::HttpEvent(own, eventsamples::kTime), 21);

    std::vector<events::EventText> texts;
    events::DetectionsTelemetryEventsGenerator generator(texts);
    // Passing the events through base pointers means the generator has to find the concrete class
    // itself.
    for (events::BaseEvent* event :
         std::vector<events::BaseEvent*>{&open, &openNoTarget, &dll, &drop, &execution, &executionNoClient, &query,
                                         &queryNoClient, &injection, &injectionNoTarget, &http})
        EXPECT_TRUE(generator.consume(*event));
    EXPECT_EQ(texts.size(), 11u);

    const auto& hashes = generator.additionalHashes();
    // An empty first means that the map must have no entry for the id, which differs from an entry
    // holding an empty identity, as for event 12. The second module defaults to an empty identity.
    struct Expected
    {
        std::int64_t id;
        std::optional<UniqueModuleIdentifier> first;
        UniqueModuleIdentifier second;
    };
    // Event 15 is the one row with both modules filled, and both are the client's image. The query
    // event 17 has the same client but records it only as the first module.
    const Expected expected[] = {
        {11, identity(0x20, false), {}},
        // An open-process event without its target still records an entry, with nothing in it.
        {12, UniqueModuleIdentifier{}, {}},
        {13, identity(0x30), {}},
        {14, identity(0x40), {}},
        {15, identity(0x20, false), identity(0x20, false)},
        {16, std::nullopt, {}},
        {17, identity(0x20, false), {}},
        {18, std::nullopt, {}},
        {19, identity(0x20, false), {}},
        {20, std::nullopt, {}},
        {21, std::nullopt, {}},
    };
    for (const Expected& e : expected)
    {
        const auto found = hashes.find(e.id);
        // Compares presence in both directions and stops the test on a mismatch, so the iterator
        // is not dereferenced below when the entry is absent.
        ASSERT_EQ(found != hashes.end(), e.first.has_value()) << e.id;
        if (!e.first)
            continue;
        EXPECT_EQ(found->second.firstModule, *e.first) << e.id;
        EXPECT_EQ(found->second.secondModule, e.second) << e.id;
    }
}

// Two reads of one event id (the same event stored twice) keep what the first recorded.
TEST(DetectionsTelemetryEventsGenerator, TheFirstEventOfAnIdWins)
{
    const ProcessInfoPtr own = process(1, identity(0x10));
    events::DllLoadEvent first =
        withId(events::DllLoadEvent(own, eventsamples::kTime, 3, events::FileTarget{}, identity(0x30), false), 5);
    // Has the same id 5 as the load event but another module, 0x40, so the surviving entry shows
    // which of the two was kept.
    events::ModuleDropEvent second = withId(events::ModuleDropEvent(own, eventsamples::kTime, identity(0x40)), 5);

    std::vector<events::EventText> texts;
    events::DetectionsTelemetryEventsGenerator generator(texts);
    generator.consume(first);
    generator.consume(second);
    ASSERT_EQ(generator.additionalHashes().size(), 1u);
    EXPECT_EQ(generator.additionalHashes().at(5).firstModule, identity(0x30));
    // Only the hashes are kept once per id; both events still produce their text.
    EXPECT_EQ(texts.size(), 2u);
}

}  // namespace
}  // namespace detections_telemetry_generator_test
