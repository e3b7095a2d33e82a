/*
 * Checks on plain strings and a temporary folder how schema scripts become a list of SQL items,
 * cut at marker lines within a file and joined over the files of a folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "db/schema/SchemaScript.h"

namespace
{

TEST(SchemaScript, SplitsAtGoLinesAndDropsItemsWithoutSql)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::vector<std::string> items;
    };
    // A marker splits only when it is alone on its line, apart from blanks and a carriage return.
    // White space around an item is trimmed, while its inner lines and comments stay as written.
    const std::vector<Case> cases = {
        {"one item", "SELECT 1", {"SELECT 1"}},
        {"two items", "SELECT 1\n-- GO\nSELECT 2\n", {"SELECT 1", "SELECT 2"}},
        {"marker with blanks and CR LF", "SELECT 1\r\n  -- GO  \r\nSELECT 2\r\n", {"SELECT 1", "SELECT 2"}},
        {"comment-only item dropped", "-- a comment\n\n-- GO\nSELECT 2", {"SELECT 2"}},
        {"empty items dropped", "-- GO\n-- GO\nSELECT 1\n-- GO\n", {"SELECT 1"}},
        {"comments inside kept", "-- why\nSELECT 1 -- GO later\n", {"-- why\nSELECT 1 -- GO later"}},
        {"a body stays whole",
         "CREATE PROCEDURE p()\nBEGIN\n  SELECT 1;\n  SELECT 2;\nEND\n-- GO\nCALL p()",
         {"CREATE PROCEDURE p()\nBEGIN\n  SELECT 1;\n  SELECT 2;\nEND", "CALL p()"}},
        {"similar text is no marker", "SELECT 1\n-- GOTO\nSELECT 2", {"SELECT 1\n-- GOTO\nSELECT 2"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dbc::SchemaScript::splitItems(c.text), c.items) << c.name;
}

TEST(SchemaScript, LoadsSqlFilesInNameOrderAndFailsWithoutScripts)
{
    // The process number keeps test processes that run at the same time out of each other's
    // folder.
    const auto directory = std::filesystem::temp_directory_path() /
                           ("vq_schema_script_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                            "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory / "update");
    // The folder exists but holds only an empty subfolder, which counts as no scripts just as a
    // missing folder does.
    EXPECT_THROW(dbc::SchemaScript::loadDirectory(directory), std::runtime_error);
    EXPECT_THROW(dbc::SchemaScript::loadDirectory(directory / "missing"), std::runtime_error);

    // The second file is written first, so the expected order can come only from sorting by name.
    std::ofstream(directory / "020_b.sql") << "SELECT 3\n-- GO\nSELECT 4\n";
    std::ofstream(directory / "010_a.sql") << "SELECT 1\n-- GO\nSELECT 2";
    std::ofstream(directory / "030_notes.txt") << "SELECT 99";
    std::ofstream(directory / "update" / "010_u.sql") << "SELECT 5";
    // SELECT 2 ends its file without a marker and still stays apart from SELECT 3, so the end of a
    // file ends an item. The text file and the subfolder add nothing: 99 and 5 are missing.
    const auto script = dbc::SchemaScript::loadDirectory(directory);
    EXPECT_EQ(script.items(), (std::vector<std::string>{"SELECT 1", "SELECT 2", "SELECT 3", "SELECT 4"}));
    std::filesystem::remove_all(directory);
}

}  // namespace
