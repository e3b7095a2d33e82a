#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace web
{

// How likely a word of a command line is the script its process ran, from 1 (a word with a separator
// but no extension) to 7 (a script the process's interpreter runs). 0 is never handed out.
enum class Confidence : std::int32_t
{
    None = 0,
    SeparatorOnly = 1,
    LongUnknownExtension = 2,
    PathWithoutExtension = 3,
    UnknownExtension = 4,
    Executable = 5,
    Script = 6,
    InterpreterScript = 7,
};

struct ScriptCandidate
{
    std::string path;
    Confidence confidence = Confidence::None;

    friend bool operator==(const ScriptCandidate&, const ScriptCandidate&) = default;
};

// The files a command line may have run, each listed once, most likely first. The words are found twice,
// with the quoting of the Windows command interpreter and with that of POSIX shells. interpreter is the
// process's name as stored (compared whole, without regard to case). Never throws for any content.
std::vector<ScriptCandidate> extractScriptCandidates(std::string_view interpreter, const std::string& commandLine);

// The pieces below are the steps of extractScriptCandidates, open to tests.

// A stretch between a pair of matching quotes (or the whole text, unquoted, as the last region), with
// the stretches outside the quotes nested directly inside it.
struct QuotedRegion
{
    std::string_view text;
    std::vector<std::string_view> parts;
    bool hasNested = false;
    bool quoted = false;
};

// The quoted regions in the order they close, then the whole text. A quote left open is never listed.
std::vector<QuotedRegion> splitQuotedRegions(std::string_view text, std::string_view quotes, std::string_view escapes);
// The candidate words of one pass; boost::escaped_list_error when the escaping is malformed.
std::vector<std::string> collectCandidateWords(std::string_view text, std::string_view separators,
                                               std::string_view quotes, std::string_view escapes);
// The two passes; a malformed escape gives an empty list.
std::vector<std::string> collectCandidatesShellSyntax(const std::string& commandLine);
std::vector<std::string> collectCandidatesCmdSyntax(const std::string& commandLine);
// Strips blanks and quotes from both ends, and a leading switch such as "/file:".
void cleanCandidateWord(std::string& word);
// Starts with ./ .\ ../ ..\, a drive letter and a separator, a backslash, or a slash.
bool looksLikePath(std::string_view word);
// Rates the words and adds the rated ones, keyed by (path, extension); a key already there keeps its rate.
void classifyScriptCandidates(const std::vector<std::string>& words, std::string_view interpreter,
                              std::map<std::pair<std::string, std::string>, Confidence>& candidates);

}  // namespace web
