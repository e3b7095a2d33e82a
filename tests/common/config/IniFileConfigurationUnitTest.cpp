/*
 * Pins down the INI dialect and the file-backed configuration unit that uses it. The format tests
 * parse text into a property tree and write trees back, including the exact error texts. The unit
 * tests work on temporary files: a Main unit takes changes from disk when the file time grows,
 * while a Policy unit collects changes in memory until synchronize or its destructor writes them.
 * The last test covers how pending keys are laid over a freshly loaded tree.
 */
#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>

#include "ConfigTestFiles.h"
#include "common/config/IniFileConfigurationUnit.h"
#include "support/RecordingReporter.h"

using configtest::readFile;
using configtest::TempDir;
using configtest::writeFile;
using Kind = utils::ConfigurationUnit::Kind;

namespace
{

// Turns the exception into its text so that a table of cases can compare messages. The fixed
// "(accepted)" makes a text that parses by mistake fail with a readable difference.
std::string errorOf(const std::string& text)
{
    try
    {
        utils::ConfigurationUnit::parseIni(text);
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
    return "(accepted)";
}

// Counterpart of errorOf for writing: gives the message of the refusal, or "(accepted)" when the
// tree could be written.
std::string writeErrorOf(const utils::ConfigurationUnit::PropertyTree& tree)
{
    try
    {
        utils::ConfigurationUnit::writeIni(tree);
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
    return "(accepted)";
}

}  // namespace

TEST(IniFormat, ReadsSectionsKeysAndCommentsAsPeopleWriteThem)
{
    // Mixes CRLF line ends, indentation, blanks around '=' and both comment signs; none of them
    // may end up in a name or a value.
    auto tree =
        utils::ConfigurationUnit::parseIni("top = 1\r\n[Server]\r\n  Port =  8093  \r\n; a comment\r\n\r\n# another\r\n"
                                           "Name=\"quoted\\value\"\r\n[Empty]\r\n[Db]\r\nHost=a=b\r\n");
    EXPECT_EQ(tree.get<std::string>("top"), "1");
    EXPECT_EQ(tree.get<std::string>("Server.Port"), "8093");
    EXPECT_EQ(tree.get<std::string>("server.PORT"), "8093") << "names match without regard to case";
    // Quotes and backslashes have no special meaning and stay in the value as written.
    EXPECT_EQ(tree.get<std::string>("Server.Name"), "\"quoted\\value\"");
    EXPECT_EQ(tree.get<std::string>("Db.Host"), "a=b") << "split at the first '='";
    EXPECT_FALSE(tree.get_child_optional("Empty")) << "a section without keys is dropped";
    // The three children are top, Server and Db.
    EXPECT_EQ(tree.size(), 3u);
}

TEST(IniFormat, RefusesTextWithTheFormatsOwnMessages)
{
    // The number in brackets is the line, counted from 1, where the problem shows. In the second
    // case the repeated [A] is the fifth line, hence (5). Port and port clash because names ignore
    // case.
    struct Case
    {
        const char* text;
        const char* message;
    } cases[] = {
        {"[Server\nA=1\n", "<unspecified file>(1): unmatched '['"},
        {"[A]\nx=1\n[B]\ny=1\n[A]\nz=1\n", "<unspecified file>(5): duplicate section name"},
        {"[A]\njust text\n", "<unspecified file>(2): '=' character not found in line"},
        {"[A]\n=value\n", "<unspecified file>(2): key expected"},
        {"[A]\nPort=1\nport=2\n", "<unspecified file>(3): duplicate key name"},
        {"k=1\nk=2\n", "<unspecified file>(2): duplicate key name"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorOf(c.text), c.message) << c.text;
}

TEST(IniFormat, WritesTopLevelKeysFirstAndRefusesTreesItCannotHold)
{
    utils::ConfigurationUnit::PropertyTree tree;
    // The section goes in before the top-level key on purpose. The writer has to turn the order
    // round, since a key written after [Server] would be read back as part of it.
    tree.put("Server.Port", "8093");
    tree.put("top", "x");
    EXPECT_EQ(utils::ConfigurationUnit::writeIni(tree), "top=x\n[Server]\nPort=8093\n");

    // One tree for each thing the format cannot express: a value on the root, a node with both
    // value and children, a third level, and a repeated key.
    utils::ConfigurationUnit::PropertyTree onRoot("v");
    utils::ConfigurationUnit::PropertyTree mixed;
    mixed.put("S", "v");
    mixed.put("S.k", "1");
    utils::ConfigurationUnit::PropertyTree deep;
    deep.put("S.k.x", "1");
    utils::ConfigurationUnit::PropertyTree duplicate;
    // add appends a second k, whereas put would overwrite the first and leave nothing to refuse.
    duplicate.add("S.k", "1");
    duplicate.add("S.k", "2");
    EXPECT_EQ(writeErrorOf(onRoot), "<unspecified file>: ptree has data on root");
    EXPECT_EQ(writeErrorOf(mixed), "<unspecified file>: mixed data and children");
    EXPECT_EQ(writeErrorOf(deep), "<unspecified file>: ptree is too deep");
    EXPECT_EQ(writeErrorOf(duplicate), "<unspecified file>: duplicate key");
}

TEST(IniFileConfigurationUnit, MissingFileIsAnEmptyUnitAndIsPickedUpOnceCreated)
{
    TempDir dir;
    vqtest::RecordingReporter reporting;
    utils::IniFileConfigurationUnit unit(reporting, dir / "VqServer.ini", Kind::Main);
    EXPECT_FALSE(unit.hasPath("Server"));
    // A missing file is a normal state and is not logged, unlike a path that exists but cannot be
    // read.
    EXPECT_TRUE(reporting.lines().empty());

    writeFile(dir / "VqServer.ini", "[Server]\nPort=1\n");
    EXPECT_TRUE(unit.synchronize());
    EXPECT_EQ(unit.findValue("Server.Port"), "1");
}

TEST(IniFileConfigurationUnit, MainUnitReloadsOnlyWhenTheFileTimeGrows)
{
    TempDir dir;
    const auto path = dir / "VqServer.ini";
    writeFile(path, "[Server]\nPort=1\n");
    // Times are set by hand because writeFile leaves the current time, and two quick writes could
    // not be told apart reliably.
    configtest::setModificationTime(path, 1'000'000);
    vqtest::RecordingReporter reporting;
    utils::IniFileConfigurationUnit unit(reporting, path, Kind::Main);
    EXPECT_EQ(unit.findValue("Server.Port"), "1");

    writeFile(path, "[Server]\nPort=2\n");
    configtest::setModificationTime(path, 1'000'000);
    // The file already holds Port=2, so the old value below proves that the time decides and not
    // the content.
    EXPECT_FALSE(unit.synchronize()) << "same time: not reread";
    EXPECT_EQ(unit.findValue("Server.Port"), "1");

    configtest::setModificationTime(path, 1'000'010);
    EXPECT_TRUE(unit.synchronize());
    EXPECT_EQ(unit.findValue("Server.Port"), "2");

    // A broken edit keeps the previous settings and is not read again until the file changes once more.
    writeFile(path, "[Server]\nPort=3\nPort=4\n");
    configtest::setModificationTime(path, 1'000'020);
    // The failed attempt still remembers the time 1,000,020. That is why the second synchronize
    // below neither parses nor logs again.
    EXPECT_FALSE(unit.synchronize());
    EXPECT_EQ(unit.findValue("Server.Port"), "2");
    EXPECT_TRUE(reporting.contains("Failed to parse INI file. File: " + path.string() +
                                   ". <unspecified file>(3): duplicate key name"));
    // Cleared so that the empty check below judges the second call alone.
    reporting.clear();
    EXPECT_FALSE(unit.synchronize());
    EXPECT_TRUE(reporting.lines().empty());
}

TEST(IniFileConfigurationUnit, UnreadableFileIsLoggedAndKeepsTheTree)
{
    TempDir dir;
    const auto path = dir / "VqServer.ini";
    writeFile(path, "[Server]\nPort=1\n");
    vqtest::RecordingReporter reporting;
    utils::IniFileConfigurationUnit unit(reporting, path, Kind::Main);
    // Something that exists but is no readable file (root reads any file, so a folder stands in).
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    // The constructor has already loaded Port=1, and a failing load must leave that tree in place.
    EXPECT_FALSE(unit.load());
    EXPECT_EQ(unit.findValue("Server.Port"), "1");
    EXPECT_TRUE(reporting.contains("Unable to open INI file. File: " + path.string()));
}

TEST(IniFileConfigurationUnit, PolicyUnitSavesPendingChangesAndKeepsThemWhenSavingFails)
{
    TempDir dir;
    const auto path = dir / "policy.ini";
    writeFile(path, "[Server]\nPort=1\nName=x\n");
    vqtest::RecordingReporter reporting;
    {
        // The inner scope ends the unit's life before the file is read for the last time, which is
        // what tests the write in the destructor.
        utils::IniFileConfigurationUnit unit(reporting, path, Kind::Policy);
        EXPECT_FALSE(unit.synchronize()) << "nothing pending";
        EXPECT_TRUE(unit.setValue("Server.Port", std::uint32_t{8443}));
        EXPECT_TRUE(unit.setValue("Server.Flag", true));
        EXPECT_TRUE(unit.setValue("Server.Nämé", "ü"));
        EXPECT_TRUE(unit.removeValue("Server", "Name"));
        // In a pending key each accented character appears as one '*', so Nämé is listed as N*m*.
        // The tree keeps the real name, as the saved file shows.
        EXPECT_EQ(unit.pendingKeys(),
                  (utils::ConfigurationUnit::PendingKeys{"Server.Port", "Server.Flag", "Server.N*m*", "Server.Name"}));
        EXPECT_TRUE(unit.synchronize());
        EXPECT_TRUE(unit.pendingKeys().empty());
        // Port keeps its place with the new value, Name is gone, and new keys follow in the order
        // they were set.
        EXPECT_EQ(readFile(path), "[Server]\nPort=8443\nFlag=true\nNämé=ü\n");

        unit.setValue("Server.Port", std::uint32_t{1});
        std::filesystem::remove_all(dir.path());
        // With the folder gone the write fails, and Server.Port has to stay pending or the change
        // would be lost.
        EXPECT_FALSE(unit.synchronize());
        EXPECT_EQ(unit.pendingKeys(), utils::ConfigurationUnit::PendingKeys{"Server.Port"});
        EXPECT_TRUE(reporting.contains("Failed writing to INI file. File: " + path.string()));

        std::filesystem::create_directories(dir.path());
        unit.setValue("Server.Other", std::uint32_t{2});
    }  // the destructor writes what is still pending
    // Flag and Nämé are back although the old file was deleted and neither was pending: the whole
    // tree is written, not just the changed keys.
    EXPECT_EQ(readFile(path), "[Server]\nPort=1\nFlag=true\nNämé=ü\nOther=2\n");
}

TEST(IniFileConfigurationUnit, MainUnitRefusesWritesButRemovesInMemoryOnly)
{
    TempDir dir;
    const auto path = dir / "VqServer.ini";
    writeFile(path, "[Server]\nPort=1\n");
    utils::IniFileConfigurationUnit unit(DummyIReporting::instance(), path, Kind::Main);
    EXPECT_FALSE(unit.setValue("Server.Port", std::uint32_t{2}));
    EXPECT_FALSE(unit.removeValue("Server", "Missing"));
    // Removing ignores case and touches the tree alone. No pending key is noted, so nothing
    // reaches the file, which still holds Port=1.
    EXPECT_TRUE(unit.removeValue("server", "port"));
    EXPECT_FALSE(unit.hasPath("Server")) << "a section left empty goes too";
    EXPECT_TRUE(unit.pendingKeys().empty());
    EXPECT_EQ(readFile(path), "[Server]\nPort=1\n");
}

TEST(IniFileConfigurationUnit, TimeOfDayAcceptsHoursUpToFortyEight)
{
    TempDir dir;
    const auto path = dir / "VqServer.ini";
    // Ticks are 100 ns long, so 1:02:03 is 3600 + 120 + 3 = 3723 seconds, or 37,230,000,000 ticks.
    // Blanks may follow a colon but not precede it; those around the whole value are already
    // trimmed by the INI parser.
    struct Case
    {
        const char* text;
        std::optional<std::int64_t> ticks;
    } cases[] = {
        {"48:00:00", 48LL * 3600 * 10'000'000},
        {"1:02:03  ", (3600LL + 120 + 3) * 10'000'000},
        {" 1: 2: 3", (3600LL + 120 + 3) * 10'000'000},
        {"49:00:00", std::nullopt},
        {"1:60:00", std::nullopt},
        {"1:00:60", std::nullopt},
        {"1:00", std::nullopt},
        {"1:00:00x", std::nullopt},
        {"1 :00:00", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
    {
        writeFile(path, std::string("[S]\nAt=") + c.text + "\n");
        // A new unit for each case reads the file afresh, so the result does not depend on the
        // file time having grown between two writes.
        utils::IniFileConfigurationUnit unit(DummyIReporting::instance(), path, Kind::Main);
        EXPECT_EQ(unit.findTimeOfDay("S.At"), c.ticks) << c.text;
    }
}

TEST(IniFileConfigurationUnit, ToIniTextAndSectionQueries)
{
    TempDir dir;
    const auto path = dir / "VqServer.ini";
    writeFile(path, "[Server]\nPort=1\n[ServerMultiplier_0]\nX=1\n");
    utils::IniFileConfigurationUnit unit(DummyIReporting::instance(), path, Kind::Main);
    EXPECT_EQ(unit.toIniText(), "[Server]\nPort=1\n[ServerMultiplier_0]\nX=1\n");
    // Looks for a piece of a section name: "_" is found in ServerMultiplier_0.
    EXPECT_TRUE(unit.hasSectionContaining("_"));
    EXPECT_FALSE(unit.hasSectionContaining("Agent"));
    EXPECT_TRUE(unit.hasPath("SERVER.port"));
}

namespace
{
// The using declaration makes applyPendingKeys callable from the test, which needs no object for
// it.
class ExposedUnit : public utils::IniFileConfigurationUnit
{
public:
    using utils::ConfigurationUnit::applyPendingKeys;
    using utils::IniFileConfigurationUnit::IniFileConfigurationUnit;
};
}  // namespace

TEST(ConfigurationUnit, PendingKeysApplyOntoFreshlyLoadedRows)
{
    // loaded plays the tree just read from disk and current the one in memory with the unsaved
    // changes.
    utils::ConfigurationUnit::PropertyTree loaded =
        utils::ConfigurationUnit::parseIni("top=1\n[A]\nx=stored\ny=stored\n[B]\nz=1\n");
    utils::ConfigurationUnit::PropertyTree current = utils::ConfigurationUnit::parseIni("[A]\nx=mine\n[C]\nnew=2\n");
    // A listed key found in current is copied, so x becomes mine and C.new is added. A listed key
    // missing there counts as removed: y, z and top disappear, and B goes too because it is left
    // empty.
    ExposedUnit::applyPendingKeys(loaded, current, {"A.x", "A.y", "C.new", "B.z", "top"});
    EXPECT_EQ(utils::ConfigurationUnit::writeIni(loaded), "[A]\nx=mine\n[C]\nnew=2\n");
}
