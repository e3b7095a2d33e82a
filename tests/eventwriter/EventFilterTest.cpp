/*
 * Checks which events a filter drops, from its mask and two switches down to single events. The
 * opcode tests collect what excludes() says over the opcode range and compare whole sets, so a
 * surplus opcode fails just like a missing one. The event tests build events through small
 * factories and ask the filter about the event itself. The remaining tests cover the check of the
 * mask, the registry setting read from an ini file and the flags written as JSON.
 */
#include "eventwriter/EventFilter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/config/ConfigurationManager.h"
#include "common/serialization/JsonSerializer.h"
#include "events/model/EventSamples.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"

using events::BehavioralEvent;
using events::CodeInjectionEvent;
using events::DnsResolveEvent;
using events::EventPtr;
using events::FileAttributeEvent;
using events::HttpEvent;
using events::OpenProcessEvent;
using events::ProcessEvent;
using events::ProcessInfo;
using events::RegistryEvent;
using events::WmiQueryEvent;

namespace
{

using eventsamples::kTime;

// Probes opcodes 0 to kOpcodeCount - 1 one by one; an opcode beyond that range would not show up
// in the result.
std::set<std::uint32_t> excludedOpcodes(const EventFilter& filter)
{
    std::set<std::uint32_t> opcodes;
    for (std::uint32_t opcode = 0; opcode < EventFilter::kOpcodeCount; ++opcode)
        if (filter.excludes(opcode))
            opcodes.insert(opcode);
    return opcodes;
}

// Both ends are included: span(20, 29) holds ten opcodes. A first above last gives an empty set.
// The last value must stay below the largest 32-bit number, or the counter would wrap to 0 and the
// loop would not end.
std::set<std::uint32_t> span(std::uint32_t first, std::uint32_t last)
{
    std::set<std::uint32_t> opcodes;
    for (std::uint32_t opcode = first; opcode <= last; ++opcode)
        opcodes.insert(opcode);
    return opcodes;
}

// An opcode named in two parts appears once in the result, as the parts are merged into a set.
std::set<std::uint32_t> unite(std::initializer_list<std::set<std::uint32_t>> parts)
{
    std::set<std::uint32_t> all;
    for (const auto& part : parts)
        all.insert(part.begin(), part.end());
    return all;
}

// Returns a factory, not an event, so that a table row can carry it and the loop builds the event
// later. The type is captured by value because the factory runs after this call has returned, and
// clone() supplies the EventPtr since the event itself is a local.
template <typename E>
std::function<EventPtr()> typedEvent(std::int32_t type)
{
    return [=] {
        E event(std::make_shared<ProcessInfo>(), kTime);
        event.type = type;
        return event.clone();
    };
}

// Leaves the type as the constructor set it, for the event kinds whose case does not depend on a
// particular type.
template <typename E>
std::function<EventPtr()> plainEvent()
{
    return [] { return E(std::make_shared<ProcessInfo>(), kTime).clone(); };
}

}  // namespace

TEST(EventFilterTest, EachMaskBitFiltersItsGroupOfOpcodes)
{
    struct Case
    {
        std::uint32_t mask;
        std::set<std::uint32_t> opcodes;
    };
    // One row for each of the fifteen mask bits, plus the empty mask. For example, 0x0001 must
    // drop opcodes 20 to 29 and 67, 68 and 72, thirteen in all, and nothing else.
    const std::vector<Case> cases = {
        {0x0001, unite({span(20, 29), {67, 68, 72}})},
        {0x0002, unite({span(40, 44), {49}})},
        {0x0004, unite({span(30, 38), {69}})},
        {0x0008, {48}},
        {0x0010, {54}},
        {0x0020, {14}},
        {0x0040, {15}},
        {0x0080, {51, 52, 53}},
        {0x0100, unite({span(55, 62), {88, 89}})},
        {0x0200, {63}},
        {0x0400, {64, 65, 66}},
        {0x0800, {50}},
        {0x1000, {70, 71}},
        {0x2000, {73}},
        {0x4000, {74}},
        {0x0000, {}},
    };
    // Collects the union of the groups while the loop runs, as the expected result for the mask
    // with all fifteen bits set.
    std::set<std::uint32_t> everything;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(excludedOpcodes(EventFilter(c.mask, false, false)), c.opcodes);
        everything.insert(c.opcodes.begin(), c.opcodes.end());
    }
    EXPECT_EQ(excludedOpcodes(EventFilter(0x7fff, false, false)), everything);
    // -1 names the same groups as 32,767.
    EXPECT_EQ(excludedOpcodes(EventFilter(0xffffffffu, false, false)), everything);
}

TEST(EventFilterTest, ProcessAndRedundantSettingsAddTheirOpcodes)
{
    // With a mask of 0 the result comes from the switches alone: the first adds 1, 2, 3, 4, 6, 201
    // and 203, the second adds 33. Opcode 33 is also in the group of mask bit 0x0004, so a mask
    // with that bit would hide what the second switch does.
    EXPECT_EQ(excludedOpcodes(EventFilter(0, true, true)), (std::set<std::uint32_t>{1, 2, 3, 4, 6, 33, 201, 203}));
    EXPECT_EQ(excludedOpcodes(EventFilter(0, true, false)), (std::set<std::uint32_t>{1, 2, 3, 4, 6, 201, 203}));
    EXPECT_EQ(excludedOpcodes(EventFilter(0, false, true)), (std::set<std::uint32_t>{33}));
    EXPECT_TRUE(excludedOpcodes(EventFilter()).empty());
    // Opcode 204 stays even with all bits and both switches on.
    EXPECT_FALSE(EventFilter(0x7fff, true, true).excludes(204u));
}

TEST(EventFilterTest, EventsAreJudgedByTheirStoredOpcode)
{
    struct Case
    {
        const char* what;
        std::function<EventPtr()> make;
        std::uint32_t mask;
        bool processSettings;
        bool excluded;
    };
    // The number given to typedEvent is the event's type, which can differ from the opcode it is
    // stored under. A registry event of type 33 falls to bit 0x0002, whose opcodes are 40 to 44
    // and 49, although opcode 33 itself belongs to bit 0x0004. Likewise a process event of type 40
    // is stored as 6 and dropped by the process setting, while type 39 is stored as 5, which is in
    // no group.
    const std::vector<Case> cases = {
        {"registry set value under the registry bit", typedEvent<RegistryEvent>(33), 0x0002, false, true},
        {"registry set value under the file bit", typedEvent<RegistryEvent>(33), 0x0001, false, false},
        {"registry event without a stored code is never filtered", typedEvent<RegistryEvent>(35), 0x7fff, true, false},
        {"DNS resolve under the DNS bit", plainEvent<DnsResolveEvent>(), 0x0010, false, true},
        {"HTTP under the DNS bit", plainEvent<HttpEvent>(), 0x0010, false, false},
        {"code injection", plainEvent<CodeInjectionEvent>(), 0x0020, false, true},
        {"open process", plainEvent<OpenProcessEvent>(), 0x0040, false, true},
        {"WMI query", plainEvent<WmiQueryEvent>(), 0x0400, false, true},
        {"behavioural", plainEvent<BehavioralEvent>(), 0x4000, false, true},
        {"file attribute under the file bit", plainEvent<FileAttributeEvent>(), 0x0001, false, true},
        {"process start with the process setting", typedEvent<ProcessEvent>(1), 0, true, true},
        {"process start without it", typedEvent<ProcessEvent>(1), 0x7fff, false, false},
        {"exec (stored as 6) with the process setting", typedEvent<ProcessEvent>(40), 0, true, true},
        {"process event stored as 5 is kept", typedEvent<ProcessEvent>(39), 0x7fff, true, false},
        {"process event stored as 201", typedEvent<ProcessEvent>(5), 0, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const EventPtr event = c.make();
        EXPECT_EQ(EventFilter(c.mask, c.processSettings, false).excludes(*event), c.excluded);
    }
}

TEST(EventFilterTest, MaskCheckAcceptsFifteenBitsAndMinusOne)
{
    struct Case
    {
        std::uint32_t mask;
        bool accepted;
    };
    // 32767 is 0x7fff, all fifteen bits, and 32768 is the first bit above them. Of the values with
    // higher bits just 0xffffffff passes; 0xfffffffe, which is -2 as a signed number, is refused.
    const std::vector<Case> cases = {{0, true},           {1, true},      {32767, true},
                                     {0xffffffffu, true}, {32768, false}, {0xfffffffeu, false},
                                     {0x10000, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mask);
        // 7 is none of the masks in the table, so an accepted mask must visibly replace it and a
        // refused one must leave it in place.
        std::uint32_t target = 7;
        if (c.accepted)
        {
            checkEventFilterMask(target, c.mask);
            EXPECT_EQ(target, c.mask);
            continue;
        }
        try
        {
            checkEventFilterMask(target, c.mask);
            // Reached when the call returned without throwing.
            ADD_FAILURE() << "accepted";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ(e.what(), "not supported value to initialize event filters!");
        }
        EXPECT_EQ(target, 7u);
    }
}

TEST(EventFilterTest, StoreRegistryValuesReadsNamesAnyCaseOrNumbers)
{
    struct Case
    {
        const char* text;  // nullptr: absent
        std::int32_t expected;
    };
    // The words none, alarms and all stand for 0, 1 and 2. An absent setting, an unknown word and
    // the out-of-range number 3 all end up as 1.
    const std::vector<Case> cases = {{nullptr, 1}, {"all", 2}, {"ALL", 2}, {"None", 0}, {"alarms", 1},
                                     {"0", 0},     {"2", 2},   {"3", 1},   {"often", 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text ? c.text : "(absent)");
        vqtest::TempDir dir;
        const auto ini = dir.path() / "server.ini";
        {
            // The inner block closes the stream, so the text is in the file before
            // ConfigurationManager reads it.
            std::ofstream out(ini);
            out << "[Server]\n";
            if (c.text)
                out << "StoreRegistryValues=" << c.text << "\n";
        }
        vqtest::RecordingReporter log;
        const utils::ConfigurationManager configuration(log, ini, utils::ConfigurationManager::Role::Server);
        EXPECT_EQ(readStoreRegistryValues(configuration), c.expected);
    }
}

TEST(EventFilterTest, FlagsAreWrittenByNameWithDllLoadAfterWmi)
{
    utils::JsonSerializer serializer(true);
    // 0x0081 is 0x0001 + 0x0080, file system and DLL load. The DLL bit is the eighth, but its flag
    // is written eleventh; output in plain bit order would put the second true at the eighth
    // place, the user activity flag.
    writeEventFilterFlags(serializer, 0x0081);
    // The serializer's own spacing is not what is tested here.
    std::string text = serializer.takeText();
    std::erase(text, ' ');
    EXPECT_EQ(text,
              "{\"filterOutFilesystemEvents\":true,\"filterOutRegistryEvents\":false,\"filterOutTCPEvents\":false,"
              "\"filterOutHTTPEvents\":false,\"filterOutDNSEvents\":false,\"filterOutCodeInjectionEvents\":false,"
              "\"filterOutOpenProcessEvents\":false,\"filterOutUserActivityEvents\":false,"
              "\"filterOutAmsiEvents\":false,\"filterOutWmiEvents\":false,\"filterOutDllLoadEvents\":true,"
              "\"filterOutModuleDropEvents\":false,\"filterOutDriverEvents\":false,"
              "\"filterOutSystemApiCallEvents\":false,\"filterOutBehavioralEvents\":false}");
}
