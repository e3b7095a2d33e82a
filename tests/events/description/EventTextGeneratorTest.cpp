/*
 * Checks the finished text entries that the generator makes from events: which process an entry is
 * attributed to, how it is labelled and what it shows. Each event goes through rendered(), which
 * returns the entries of a fresh generator, and onlyText() then unwraps the entry's single
 * argument. The cases cover process events, a rename, system calls with and without a known name,
 * and an event that gives no entry.
 */
#include "events/description/EventTextGenerator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "events/model/EventSamples.h"
#include "events/model/FileRenameEvent.h"
#include "events/model/PrefixedPath.h"
#include "events/model/ProcessEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/SystemApiCallEvent.h"

namespace event_text_generator_test
{
namespace
{

using events::EventText;
using events::PrefixedPath;
using events::ProcessInfo;
using events::ProcessInfoPtr;

ProcessInfoPtr process(const char16_t* path, std::uint32_t pid, std::int64_t id, const char16_t* commandLine)
{
    auto info = std::make_shared<ProcessInfo>();
    info->imagePath = PrefixedPath::fromFullPath(path, PrefixedPath::Windows);
    info->pid = pid;
    info->uniqueIdentifier = id;
    info->commandLine = commandLine;
    return info;
}

// The generator writes into the vector it was given, so the entries can be returned once the event
// has been consumed.
std::vector<EventText> rendered(events::BaseEvent& event)
{
    std::vector<EventText> texts;
    events::EventTextGenerator generator(texts);
    generator.consume(event);
    return texts;
}

// Returns a marker instead of throwing when the entry has another shape, so the comparison fails
// with a readable value.
std::string onlyText(const EventText& text)
{
    if (text.arguments.size() != 1 || !std::holds_alternative<std::string>(text.arguments[0]))
        return "<not one text>";
    return std::get<std::string>(text.arguments[0]);
}

TEST(EventTextGenerator, ProcessStartsAreAttributedToTheParentAndCreationsToTheChild)
{
    const ProcessInfoPtr parent = process(u"C:\\Windows\\explorer.exe", 400, 11, u"");
    const ProcessInfoPtr child = process(u"C:\\Windows\\cmd.exe", 500, 12, u"cmd /c dir");
    child->parent = parent;

    // Types 1 and 40 belong to the parent, id 11, and show the child. Type 5 belongs to the child
    // and shows the parent, whose empty command line leaves just the path. Type 2 belongs to the
    // child and shows the child itself.
    struct Case
    {
        std::int32_t type;
        std::int64_t attributedTo;
        std::string label;
        std::string shown;
    };
    // Paths are shown as the agents store them, lower case.
    const Case cases[] = {
        {1, 11, "explorer.exe (400)", "c:\\windows\\cmd.exe cmd /c dir"},
        {40, 11, "explorer.exe (400)", "c:\\windows\\cmd.exe cmd /c dir"},
        {5, 12, "cmd.exe (500)", "c:\\windows\\explorer.exe"},
        {2, 12, "cmd.exe (500)", "c:\\windows\\cmd.exe cmd /c dir"},
    };
    for (const Case& c : cases)
    {
        events::ProcessEvent event(child, eventsamples::kTime);
        event.id = 77;
        event.type = c.type;
        const std::vector<EventText> texts = rendered(event);
        // Stops here if nothing was rendered, because the checks below index the first entry.
        ASSERT_EQ(texts.size(), 1u) << c.type;
        EXPECT_EQ(texts[0].eventId, 77);
        EXPECT_EQ(texts[0].processId, c.attributedTo) << c.type;
        EXPECT_EQ(texts[0].label, c.label) << c.type;
        EXPECT_EQ(onlyText(texts[0]), c.shown) << c.type;
    }

    // A start whose parent is unknown is nobody's.
    events::ProcessEvent orphan(process(u"C:\\a.exe", 9, 13, u""), eventsamples::kTime);
    // Type 1 is attributed to the parent and there is none, so the ids become -1 rather than
    // falling back to the child's 13.
    orphan.type = 1;
    const std::vector<EventText> texts = rendered(orphan);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].processId, -1);
    EXPECT_EQ(texts[0].pid, -1);
    EXPECT_EQ(texts[0].label, "Unknown (-1)");
}

TEST(EventTextGenerator, TextsOfTheGeneratorsOwnAndTimesBeforeTheEpochAreSkipped)
{
    events::FileRenameEvent rename(nullptr, eventsamples::kTime);
    rename.targetFile = events::FileTarget(PrefixedPath::fromFullPath(u"C:\\a.txt", PrefixedPath::Windows));
    rename.newFile = events::FileTarget(PrefixedPath::fromFullPath(u"C:\\b.txt", PrefixedPath::Windows));
    std::vector<EventText> texts = rendered(rename);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(onlyText(texts[0]), "c:\\a.txt -> c:\\b.txt");
    EXPECT_EQ(texts[0].processName, "Unknown");
    EXPECT_NE(texts[0].operationCode, 0);
    // tm_year counts from 1900, so a value other than 0 shows that the time was filled in.
    EXPECT_NE(texts[0].time.tm_year, 0);

    events::SystemApiCallEvent call(nullptr, eventsamples::kTime);
    call.type = 21845;
    EXPECT_EQ(onlyText(rendered(call).at(0)), "RawSocketCreated");
    // A type without a name still gives an entry, only with an empty text.
    call.type = 13;
    EXPECT_EQ(onlyText(rendered(call).at(0)), "");

    // Negative ticks put the event before the epoch, and then no entry is made at all, unlike the
    // empty text above.
    events::SystemApiCallEvent early(nullptr, utils::TimePoint{utils::Ticks{-20'000'000}});
    EXPECT_TRUE(rendered(early).empty());
}

}  // namespace
}  // namespace event_text_generator_test
