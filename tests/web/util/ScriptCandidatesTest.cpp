#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <boost/tokenizer.hpp>

#include "web/util/ScriptCandidates.h"

namespace
{

using web::Confidence;

std::string describe(const std::vector<web::ScriptCandidate>& candidates)
{
    std::string text;
    for (const auto& candidate : candidates)
        text += "[" + candidate.path + "] " + std::to_string(static_cast<int>(candidate.confidence)) + "\n";
    return text;
}

TEST(ScriptCandidatesTest, CommandLinesGiveTheirCandidatesMostLikelyFirst)
{
    struct Case
    {
        const char* interpreter;
        std::string commandLine;
        std::vector<web::ScriptCandidate> expected;
    };
    const Case cases[] = {
        // A quoted path is taken whole, blank included.
        {"PowerShell", R"(powershell -File "C:\Scripts\a b.ps1")", {{R"(C:\Scripts\a b.ps1)", Confidence(7)}}},
        // The shell pass fails on the backslashes; a word starting with a slash looks like a path.
        {"cmd", R"(cmd /c C:\x\run.bat)", {{R"(C:\x\run.bat)", Confidence(7)}, {"/c", Confidence(3)}}},
        {"bash", "bash ./deploy.sh", {{"./deploy.sh", Confidence(7)}}},
        // Quoted regions that do not look like paths are listed whole and word by word.
        {"cmd",
         R"(cmd /c "start 'x y.bat'")",
         {{"y.bat", Confidence(7)},
          {"x y.bat", Confidence(7)},
          {"start 'x y.bat", Confidence(7)},
          {"/c", Confidence(3)}}},
        // The interpreter's name must be one of the listed ones exactly.
        {"python3", "python3 tool.py", {{"tool.py", Confidence(6)}}},
        {"python.exe", "python.exe tool.py", {{"tool.py", Confidence(6)}, {"python.exe", Confidence(5)}}},
        {"PYTHON", "python tool.pyc", {{"tool.pyc", Confidence(7)}}},
        {"sudo", "sudo ./a.py ./b.sh", {{"./b.sh", Confidence(7)}, {"./a.py", Confidence(7)}}},
        {"wscript",
         "wscript //nologo job.wsf other.wsf",
         {{"other.wsf", Confidence(7)}, {"job.wsf", Confidence(7)}, {"//nologo", Confidence(3)}}},
        {"x", "x notes.longext", {{"notes.longext", Confidence(2)}}},
        {"x", "x /tmp/notes.longext", {{"/tmp/notes.longext", Confidence(4)}}},
        {"x", "x a.b12", {{"a.b12", Confidence(4)}}},
        {"x", "x /usr/bin/env a/b plain", {{"/usr/bin/env", Confidence(3)}, {"a/b", Confidence(1)}}},
        {"x", "x tool.exe dir.d/file", {{"tool.exe", Confidence(5)}, {"dir.d/file", Confidence(1)}}},
        {"x", "x trailing. .hidden .hid", {{".hid", Confidence(4)}, {".hidden", Confidence(2)}}},
        // A switch in front of a path is cut off.
        {"cmd", R"(cmd /file:C:\x.cmd)", {{R"(C:\x.cmd)", Confidence(7)}}},
        // The same path from both passes is listed once.
        {"sh", "sh /opt/run.sh", {{"/opt/run.sh", Confidence(7)}}},
        // Separators of the command interpreter split the words of its pass; the shell pass keeps them whole.
        {"cmd",
         R"(cmd /c a.bat,b.cmd;c=d.js)",
         {{"b.cmd", Confidence(7)},
          {"a.bat", Confidence(7)},
          {"d.js", Confidence(6)},
          {"a.bat,b.cmd;c=d.js", Confidence(6)},
          {"/c", Confidence(3)}}},
        // A caret escapes in the command interpreter's pass; a backslash in the shell's.
        {"bash",
         R"(bash my\ script.sh)",
         {{"script.sh", Confidence(7)}, {"my script.sh", Confidence(7)}, {R"(my\)", Confidence(1)}}},
        {"", "", {}},
        {"cmd", "   ", {}},
        // A quote left open hides what follows it.
        {"cmd", R"(cmd "unterminated C:\a.bat)", {}},
        {"cmd", "cmd ^", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describe(web::extractScriptCandidates(c.interpreter, c.commandLine)), describe(c.expected))
            << c.interpreter << " | " << c.commandLine;
}

TEST(ScriptCandidatesTest, QuotedRegionsCloseInOrderAndKeepTheirOuterParts)
{
    const std::string text = R"(cmd /c "start 'x y.bat'" tail)";
    const auto regions = web::splitQuotedRegions(text, "\"'", "^");
    ASSERT_EQ(regions.size(), 3u);
    EXPECT_EQ(regions[0].text, "x y.bat");
    EXPECT_TRUE(regions[0].quoted);
    EXPECT_FALSE(regions[0].hasNested);
    EXPECT_EQ(regions[1].text, "start 'x y.bat'");
    EXPECT_TRUE(regions[1].hasNested);
    EXPECT_EQ(regions[1].parts, (std::vector<std::string_view>{"\"start ", ""}));
    EXPECT_EQ(regions[2].text, text);
    EXPECT_FALSE(regions[2].quoted);
    EXPECT_EQ(regions[2].parts, (std::vector<std::string_view>{"cmd /c ", " tail"}));

    // An escaped quote opens nothing; a quote left open is never listed.
    const auto escaped = web::splitQuotedRegions(R"(a ^"b^" c)", "\"'", "^");
    ASSERT_EQ(escaped.size(), 1u);
    EXPECT_FALSE(escaped[0].hasNested);
    const auto open = web::splitQuotedRegions(R"(a "b 'c' d)", "\"'", "^");
    ASSERT_EQ(open.size(), 2u);
    EXPECT_EQ(open[0].text, "c");
    EXPECT_TRUE(open[1].hasNested);
    EXPECT_EQ(open[1].parts, (std::vector<std::string_view>{"a ", " d"}));
}

TEST(ScriptCandidatesTest, MalformedEscapesEmptyOnlyTheirPass)
{
    EXPECT_THROW(web::collectCandidateWords(R"(run C:\x)", " ", "\"'", "\\"), boost::escaped_list_error);
    EXPECT_TRUE(web::collectCandidatesShellSyntax(R"(run ok.sh C:\x)").empty());
    EXPECT_EQ(web::collectCandidatesShellSyntax(R"(run a\\b\"c)"), (std::vector<std::string>{"run", R"(a\b"c)"}));
    EXPECT_EQ(web::collectCandidatesCmdSyntax("a^^b,,c"), (std::vector<std::string>{"a^b", "", "c"}));
}

TEST(ScriptCandidatesTest, CleaningAndPathShapes)
{
    struct Case
    {
        const char* word;
        const char* cleaned;
        bool pathLike;
    };
    const Case cases[] = {
        {R"( "'C:\a.bat'" )", R"(C:\a.bat)", true},
        {R"(/file:C:\x.cmd)", R"(C:\x.cmd)", true},
        {"/a:b:c", "b:c", false},
        {"/c", "/c", true},
        {"./x", "./x", true},
        {R"(..\x)", R"(..\x)", true},
        {"...\\x", "...\\x", false},
        {R"(\\server\share)", R"(\\server\share)", true},
        {"c:x", "c:x", false},
        {"z:/x", "z:/x", true},
        {"'\"", "", false},
    };
    for (const auto& c : cases)
    {
        std::string word = c.word;
        web::cleanCandidateWord(word);
        EXPECT_EQ(word, c.cleaned) << c.word;
        EXPECT_EQ(web::looksLikePath(word), c.pathLike) << c.word;
    }

    // A key already rated keeps its first rate.
    std::map<std::pair<std::string, std::string>, Confidence> rated;
    web::classifyScriptCandidates({"a.ps1"}, "powershell", rated);
    web::classifyScriptCandidates({"a.ps1", "b"}, "other", rated);
    ASSERT_EQ(rated.size(), 1u);
    EXPECT_EQ((rated[{"a.ps1", "ps1"}]), Confidence(7));
}

}  // namespace
