/*
 * Builds events by hand and checks the event filter rule made from them, from the tree that counts
 * paths, through the choice of covering paths, to the text and the file that is written. The
 * writer needs a fixed order of calls: output and rule name first, then the events through
 * consume, then flush, after which the text is read. Events travel as raw pointers, so their
 * owners must live until the rule is generated. Most path cases add up to 100 events, which lets a
 * hit count be read directly as a percentage.
 */
#include "rules/eventfilter/Generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/utils/TextConversion.h"
#include "events/model/FileIoReadWriteEvent.h"
#include "events/model/HttpEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/TcpIpEvent.h"
#include "rules/eventfilter/CoveringPaths.h"
#include "rules/eventfilter/GeneratorStreamWriter.h"
#include "rules/eventfilter/PathNode.h"
#include "tests/support/RecordingReporter.h"
#include "tests/support/TempDir.h"

using namespace rules::event_filter;

namespace
{

// One fixed time for the events here, so that they differ by process, type or path and the results
// do not depend on the clock.
const utils::TimePoint kTime{utils::Ticks(std::int64_t{1714564800} * utils::kTicksPerSecond)};

// Narrow strings can be compared with plain literals, and gtest prints them readably when a check
// fails.
std::vector<std::string> utf8(const std::vector<std::u16string>& paths)
{
    std::vector<std::string> out;
    for (const auto& path : paths)
        out.push_back(utils::toUtf8(path));
    return out;
}

// Each call makes a new process object with the same pid, so two modules differ by image path
// alone. The rule is expected to show just the file name, without the folder.
events::ProcessInfoPtr module(std::u16string name)
{
    auto process = std::make_shared<events::ProcessInfo>();
    process->pid = 10;
    process->imagePath = events::PrefixedPath(0, u"c:\\bin\\" + name);
    return process;
}

// A write to a file below %PROGRAMDATA% (kind 3).
std::unique_ptr<events::FileIoReadWriteEvent> write(const events::ProcessInfoPtr& process, std::u16string path)
{
    auto event = std::make_unique<events::FileIoReadWriteEvent>(process, kTime);
    // The tests below expect events of this type under the WriteFile operation.
    event->type = 68;
    event->targetFile.path = events::PrefixedPath(3, std::move(path));
    return event;
}

std::string readFile(const std::filesystem::path& path)
{
    // Binary mode keeps line ends as they are on disk, so the text is checked byte for byte.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The file writes of one process: each path written the given number of times, in order.
struct WrittenFiles
{
    // One process object is shared by the writes added later, so the whole batch counts as a
    // single module.
    explicit WrittenFiles(std::u16string image) : process(module(std::move(image))) {}

    void add(const std::u16string& path, int times)
    {
        for (int i = 0; i < times; ++i)
        {
            // Growing the vector moves the unique pointers but not the events they point to, so
            // the raw pointers collected on the next line stay valid.
            owned.push_back(write(process, path));
            events.push_back(owned.back().get());
        }
    }

    events::ProcessInfoPtr process;
    std::vector<std::unique_ptr<events::BaseEvent>> owned;
    // Borrowed views of the events in owned, in the order they were added; they must not be used
    // after this object is gone.
    std::vector<events::BaseEvent*> events;
};

// Runs one writer over the events in their given order and returns the rule as a string. The
// stream is declared before the writer and so outlives it. A refused event is recorded as a
// failure, but the run goes on, so the caller can still print the rule.
std::string generate(const std::vector<events::BaseEvent*>& events, IReporting& reporting)
{
    std::ostringstream out;
    GeneratorStreamWriter writer(reporting);
    writer.setOutput(out);
    writer.setRuleName("rules/r1");
    for (auto* event : events)
        EXPECT_TRUE(writer.consume(*event));
    writer.flush();
    return out.str();
}

// An insert counts one hit on the root and on each node along its path. Three inserts that pass
// through Data give 3 on the root and 3 on Data, while One and Two get 1 each. Both slash
// directions separate segments.
TEST(PathNodeTest, CountsSegmentsAndListsPathsInPreOrder)
{
    PathNode root;
    root.insert(u"Data\\One");
    root.insert(u"Data/Two");
    root.insert(u"Data");
    EXPECT_EQ(root.hits, 3U);
    ASSERT_NE(root.findChild(u"Data"), nullptr);
    EXPECT_EQ(root.findChild(u"Data")->hits, 3U);
    EXPECT_EQ(root.find(u"Data\\One")->hits, 1U);
    EXPECT_EQ(root.find(u"Data/Two")->hits, 1U);
    const auto paths = utf8(root.allPaths());
    ASSERT_EQ(paths.size(), 3U);
    EXPECT_EQ(paths[0], "Data");
    // A parent comes before its children, but the order among siblings is not fixed, so both
    // orders are accepted.
    EXPECT_TRUE((paths[1] == "Data\\One" && paths[2] == "Data\\Two") ||
                (paths[1] == "Data\\Two" && paths[2] == "Data\\One"));

    PathNode slashes;
    slashes.insert(u"%HOME%/x/y");
    // Listed paths are joined with backslashes, whichever separator they were inserted with.
    EXPECT_EQ(utf8(slashes.allPaths()), (std::vector<std::string>{"%HOME%", "%HOME%\\x", "%HOME%\\x\\y"}));

    PathNode trailing;
    trailing.insert(u"Data\\");
    // A trailing separator is not dropped: it adds a child with an empty name below Data.
    EXPECT_NE(trailing.find(u"Data")->findChild(u""), nullptr);
    // An empty path finds the node itself as long as there is no child with an empty name. Once
    // such a child exists, as in the next check, the child is found instead.
    EXPECT_EQ(trailing.find(u""), &trailing);
    PathNode emptyChild;
    emptyChild.insert(u"");
    EXPECT_EQ(emptyChild.find(u""), emptyChild.findChild(u""));
    EXPECT_EQ(root.find(u"Nothing\\Here"), nullptr);
}

// Each case builds a tree with 100 hits in total, so the repeat counts are also shares of the root
// in percent. The default parameters decide the outcome; changing them can move the borders these
// cases rely on.
TEST(CoveringPathsTest, SelectionByShapeOfTheTree)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<std::u16string, int>> paths;  // path and how often it is inserted
        // Must be listed in sorted order, because selections of more than one path are sorted
        // before the comparison.
        std::vector<std::string> expected;
    };
    // Ten files with 10 hits each: no single file stands out, while their common folder holds all
    // 100.
    std::vector<std::pair<std::u16string, int>> tenUnderApp;
    for (int i = 0; i < 10; ++i)
        tenUnderApp.emplace_back(u"Data\\Logs\\App\\f" + utils::toWide(std::to_string(i)), 10);
    // A and B hold 50 hits each, split into ten files with 5 each. The selection then falls on the
    // root, whose path is empty, so the result is an empty list.
    std::vector<std::pair<std::u16string, int>> twoSpreadRoots;
    for (int i = 0; i < 10; ++i)
    {
        twoSpreadRoots.emplace_back(u"A\\a" + utils::toWide(std::to_string(i)), 5);
        twoSpreadRoots.emplace_back(u"B\\b" + utils::toWide(std::to_string(i)), 5);
    }
    // Two cases share the counts 40, 40 and 20 and differ in depth alone: one folder above the
    // file gives up the selection, three folders keep it. In the case of the minimum share, 85
    // hits are chosen and 15 are not. In the last case P has all 100 hits, and 95 of them lead on
    // to R.
    const std::vector<Case> cases = {
        {"a folder of many small children is chosen itself", tenUnderApp, {"Data\\Logs\\App"}},
        {"two roots with small subpaths choose the root, which is dropped", twoSpreadRoots, {}},
        {"shallow selections under several children give way to the node's own path",
         {{u"X\\big", 40}, {u"Y\\big", 40}, {u"Z\\small", 20}},
         {}},
        {"deep selections that cover the node are kept",
         {{u"X\\a\\b\\c", 40}, {u"Y\\a\\b\\c", 40}, {u"Z\\small", 20}},
         {"X\\a\\b\\c", "Y\\a\\b\\c", "Z\\small"}},
        {"a path below the minimum share is never chosen", {{u"Main\\a", 85}, {u"Other\\b", 15}}, {"Main\\a"}},
        {"one dominant child is followed down", {{u"P\\Q\\R", 95}, {u"P\\S", 5}}, {"P\\Q\\R"}},
    };
    for (const auto& c : cases)
    {
        PathNode root;
        for (const auto& [path, times] : c.paths)
            for (int i = 0; i < times; ++i)
                root.insert(path);
        auto selected = utf8(selectCoveringPaths(root, GeneratorParameters{}));
        // Sibling order in the tree is not fixed, so several selected paths need sorting before
        // they can be compared.
        if (c.expected.size() > 1)
            std::sort(selected.begin(), selected.end());
        EXPECT_EQ(selected, c.expected) << c.name;
    }
}

TEST(GeneratorStreamWriterTest, EmptyGeneratorWritesHeaderAndFooterOnly)
{
    vqtest::RecordingReporter reporting;
    // The whole text is compared, so blank lines count, and no line break follows the closing tag.
    // Without an event there is no module to name, which leaves the file name value empty.
    EXPECT_EQ(generate({}, reporting),
              "<?xml version = \"1.0\" encoding = \"utf-8\" ?>\n"
              "<rule>\n"
              "<definition>\n"
              "\n"
              "    <process>\n"
              "        <operator type='and'>\n"
              "            <condition component='Module' condition='is' property='SignatureType' value='Trusted'/>\n"
              "            <condition component='Module' condition='is' property='OriginalFileName' value=''/>\n"
              "        </operator>\n"
              "    </process>\n"
              "\n"
              "    <operations>\n"
              "\n"
              "    </operations>\n"
              "\n"
              "</definition>\n"
              "\n"
              "<action name='DropEvent' />\n"
              "\n"
              "<description>\n"
              "    <name>rules/r1</name>\n"
              "    <category>Events filter</category>\n"
              "</description>\n"
              "\n"
              "</rule>");
}

// 25 files with 4 writes each make 100 hits. No file has more than 4 of them, so the condition
// covers the folder, and the files, each too small for a row of its own, shrink to one noise line.
TEST(GeneratorStreamWriterTest, WritesOfOneFolderBecomeOneStartsCondition)
{
    vqtest::RecordingReporter reporting;
    const auto process = module(u"svc'&.exe");
    std::vector<std::unique_ptr<events::BaseEvent>> owned;
    std::vector<events::BaseEvent*> events;
    for (int file = 0; file < 25; ++file)
        for (int i = 0; i < 4; ++i)
        {
            owned.push_back(write(process, u"vendor\\cache\\f" + utils::toWide(std::to_string(file))));
            events.push_back(owned.back().get());
        }
    const std::string rule = generate(events, reporting);
    // The module name goes into an attribute in single quotes, so both the apostrophe and the
    // ampersand must be escaped.
    EXPECT_NE(rule.find("value='svc&apos;&amp;.exe'/>"), std::string::npos) << rule;
    EXPECT_NE(rule.find("        <!-- 100 hits. 100.000% of all events. -->\n"
                        "        <operation type='WriteFile'>\n"
                        "            <!-- 100 hits. 100.000% of WriteFile event. 100.000% of all event. -->\n"
                        "            <condition component='FileItem' property='FullPath' condition='starts' "
                        "value='%PROGRAMDATA%\\vendor\\cache' />\n"
                        "            <!-- Covered subpaths:\n"
                        "               ; hits; covered percentage; parent percentage\n"
                        "                                               noise ...\n"
                        "            -->\n"
                        "        </operation>\n\n\n"),
              std::string::npos)
        << rule;
    // The folder covers all 100 hits, so nothing is left over and the block for the rest is left
    // out entirely.
    EXPECT_EQ(rule.find("Remaining paths"), std::string::npos);
    EXPECT_TRUE(reporting.lines().empty());
}

// 30 connections and 10 HTTP events make 40 in all, so the connections are 30 / 40 = 75%. The HTTP
// events count towards the total though they get no operation, and the connection's operation has
// no condition inside because there is no path to test.
TEST(GeneratorStreamWriterTest, OperationsWithoutPathsAndEventsOnlyCounted)
{
    vqtest::RecordingReporter reporting;
    const auto process = module(u"a.exe");
    std::vector<std::unique_ptr<events::BaseEvent>> owned;
    std::vector<events::BaseEvent*> events;
    for (int i = 0; i < 30; ++i)
    {
        owned.push_back(std::make_unique<events::TcpIpEvent>(process, kTime, 12, u"h"));
        events.push_back(owned.back().get());
    }
    for (int i = 0; i < 10; ++i)
    {
        auto http = std::make_unique<events::HttpEvent>(process, kTime);
        http->protocol = 1;
        owned.push_back(std::move(http));
        events.push_back(owned.back().get());
    }
    const std::string rule = generate(events, reporting);
    EXPECT_NE(rule.find("        <!-- 30 hits. 75.000% of all events. -->\n"
                        "        <operation type='TcpIpConnect'>\n"
                        "        </operation>\n"),
              std::string::npos)
        << rule;
    EXPECT_EQ(rule.find("HttpRequest"), std::string::npos);
}

TEST(GeneratorStreamWriterTest, EventsOfASecondModuleAreLoggedAndCounted)
{
    // The reporter is set to the Error level, so the lines checked below are those reported at
    // that level.
    vqtest::RecordingReporter reporting(Error);
    auto first = write(module(u"one.exe"), u"x\\a");
    auto second = write(module(u"two.exe"), u"x\\b");
    auto third = write(module(u"two.exe"), u"x\\c");
    // The first event fixes the module that the rule names. The two later events are still
    // accepted and counted, which gives 3 hits.
    const std::string rule = generate({first.get(), second.get(), third.get()}, reporting);
    EXPECT_NE(rule.find("value='one.exe'/>"), std::string::npos);
    EXPECT_NE(rule.find("<!-- 3 hits. 100.000% of all events. -->"), std::string::npos);
    const auto lines = reporting.lines();
    // Each foreign event is reported, not just the first: the second and third come from separate
    // process objects with the same name and give two lines.
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0].second, "Filtering rule can be generated only for a single module. The rule is being "
                               "generated for 'one.exe'. An event raised by 'two.exe' found");
}

// The rule covers main with 85 hits, which leaves 15 of 100. In the rows, the first percentage is
// taken from those 15 remaining hits, so both rows show 100%. The second is taken from the parent
// node: other has 15 of 100, and y has all 15 of other.
TEST(GeneratorStreamWriterTest, RemainingPathsAreListedWithTheirShares)
{
    vqtest::RecordingReporter reporting;
    WrittenFiles written(u"a.exe");
    written.add(u"main\\x", 85);
    written.add(u"other\\y", 15);
    const std::string rule = generate(written.events, reporting);
    EXPECT_NE(rule.find("value='%PROGRAMDATA%\\main\\x' />"), std::string::npos) << rule;
    EXPECT_NE(rule.find("            <!-- Remaining paths: \n"
                        "            In total 15 hits. 15.000% of WriteFile event\n"
                        "               ; hits; remaining percentage; parent percentage\n"
                        "             - ;     15;   100.00%;    15.00%; %PROGRAMDATA%\\other\n"
                        "             - ;     15;   100.00%;   100.00%; %PROGRAMDATA%\\other\\y\n"
                        "            -->\n"),
              std::string::npos)
        << rule;
}

// The folder big collects 60 + 30 + 4 + 2 = 96 hits. Covered percentages refer to that sum: 60 /
// 96 = 62.5% and 30 / 96 = 31.25%. Files with 4 and 2 hits fold into noise. The other 4 hits lie
// in two places with 2 each, so the remaining block has its total but no row.
TEST(GeneratorStreamWriterTest, CoveredSubpathsAboveTenHitsAreListedAndSmallerOnesFoldIntoNoise)
{
    vqtest::RecordingReporter reporting;
    WrittenFiles written(u"a.exe");
    written.add(u"main\\big\\one", 60);
    written.add(u"main\\big\\two", 30);
    written.add(u"main\\big\\three", 4);
    written.add(u"main\\big\\four", 2);
    written.add(u"main\\small\\a", 2);
    written.add(u"main\\tiny", 2);
    const std::string rule = generate(written.events, reporting);
    EXPECT_NE(rule.find("            <!-- Covered subpaths:\n"
                        "               ; hits; covered percentage; parent percentage\n"
                        "             + ;     60;    62.50%;   100.00%; %PROGRAMDATA%\\main\\big\\one\n"
                        "             + ;     30;    31.25%;   100.00%; %PROGRAMDATA%\\main\\big\\two\n"
                        "                                               noise ...\n"
                        "            -->\n"
                        "            <!-- Remaining paths: \n"
                        "            In total 4 hits. 4.000% of WriteFile event\n"
                        "               ; hits; remaining percentage; parent percentage\n"
                        "                                               noise ...\n"
                        "            -->\n"),
              std::string::npos)
        << rule;
}

TEST(GeneratorStreamWriterTest, AgentPathsCannotEndOrBreakTheComments)
{
    vqtest::RecordingReporter reporting;
    WrittenFiles written(u"a.exe");
    written.add(u"main\\x-->y<!--z", 85);
    // With 15 hits this path is too small to be chosen but large enough for a row among the
    // remaining paths, which brings its hyphens into a comment.
    written.add(u"other\\a---", 15);
    const std::string rule = generate(written.events, reporting);
    // Inside each comment no "--" remains but the comment's own ends.
    std::size_t at = 0;
    // Walks from comment to comment. The 4 and the 3 are the lengths of the opening and closing
    // marks, so the body is checked without them and the search resumes behind the close.
    while ((at = rule.find("<!--", at)) != std::string::npos)
    {
        const std::size_t end = rule.find("-->", at + 4);
        ASSERT_NE(end, std::string::npos) << rule;
        const std::string body = rule.substr(at + 4, end - at - 4);
        EXPECT_EQ(body.find("--"), std::string::npos) << body;
        // XML also forbids a hyphen directly before the closing mark, since the two would join
        // into a double hyphen.
        EXPECT_NE(body.back(), '-') << body;
        at = end + 3;
    }
    // Each hyphen gets a space after it, the last one included, so no two of them touch each other
    // or the comment's end.
    EXPECT_NE(rule.find("%PROGRAMDATA%\\other\\a- - - "), std::string::npos) << rule;
    // The condition's value is an attribute: escaped, not changed.
    EXPECT_NE(rule.find("value='%PROGRAMDATA%\\main\\x--&gt;y&lt;!--z' />"), std::string::npos) << rule;
}

TEST(GeneratorTest, OpensTheFileNamedAfterThePathAndWritesTheRuleAtFlush)
{
    vqtest::TempDir dir("vq-generator");
    vqtest::RecordingReporter reporting;
    Generator generator(reporting);
    const auto path = dir / "4a0c1e9e-5d7b-4a8f-9a51-2b0f3c4d5e6f";
    ASSERT_TRUE(generator.open(path, true));
    auto event = write(module(u"a.exe"), u"x\\y");
    EXPECT_TRUE(generator.consume(*event));
    // The extension is appended to the given path, so no file may appear under the bare name.
    EXPECT_FALSE(std::filesystem::exists(path));
    generator.flush();
    // Read while the generator still exists, so flush itself must have brought the complete text
    // to disk without help from a destructor.
    const std::string rule = readFile(path.string() + ".xml");
    // The rule is named after the download, never after the folder the server keeps it in.
    EXPECT_NE(rule.find("<name>4a0c1e9e-5d7b-4a8f-9a51-2b0f3c4d5e6f</name>"), std::string::npos) << rule;
    EXPECT_EQ(rule.find(dir.path().generic_string()), std::string::npos);
    // The closing tag is 7 characters long and must be the very end of the file.
    EXPECT_EQ(rule.substr(rule.size() - 7), "</rule>");

    Generator failing(reporting);
    // The folder in this path was not created, so opening fails. The failure is returned and also
    // reported, with the path in quotes.
    EXPECT_FALSE(failing.open(dir / "no" / "such.xml", true));
    ASSERT_FALSE(reporting.lines().empty());
    EXPECT_EQ(reporting.lines().back().second, "Cannot create \"" + (dir / "no" / "such.xml").string() + "\"");
}

}  // namespace
