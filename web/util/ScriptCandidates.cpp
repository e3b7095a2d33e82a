/*
 * Finds the words of a command line that may name a script or executable and ranks them by
 * confidence. The line is read twice, once with shell and once with cmd separators and escapes,
 * since the syntax is not known beforehand. Each pass splits the text into quoted regions, then
 * into words; the words are cleaned and rated by interpreter and extension. Both passes feed one
 * map, from which the ranked list without repeated paths is made.
 */
#include "web/util/ScriptCandidates.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <initializer_list>
#include <optional>
#include <regex>

#include <boost/tokenizer.hpp>

namespace web
{
namespace script_candidates_detail
{

constexpr std::string_view kQuotes = "\"'";

// The casts matter: std::toupper is undefined for negative values, which a plain char above 0x7f
// can have.
bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

// Whole names are compared: "PowerShell" matches "powershell", but "powershell.exe" does not.
bool isOneOf(std::string_view value, std::initializer_list<std::string_view> names)
{
    return std::any_of(names.begin(), names.end(),
                       [&](std::string_view name) { return equalsIgnoringCase(value, name); });
}

struct ScriptRule
{
    // Empty: any interpreter.
    std::initializer_list<std::string_view> interpreters;
    // Written without the dot, as classifyScriptCandidates() cuts them.
    std::initializer_list<std::string_view> extensions;
    Confidence confidence;
};

// Tried in order; the first that matches rates the word.
const std::array<ScriptRule, 6>& scriptRules()
{
    // The rules bound to an interpreter must come before the general ones, which list the same
    // extensions. "py" under "python" stops at the third rule as InterpreterScript; under "bash"
    // it falls through to the fifth as Script.
    static const std::array<ScriptRule, 6> rules = {{
        {{"powershell"}, {"ps1"}, Confidence::InterpreterScript},
        {{"cmd", "sudo", "sh", "bash", "terminal", "zsh"}, {"cmd", "bat", "sh"}, Confidence::InterpreterScript},
        {{"python", "sudo"}, {"py", "pyc"}, Confidence::InterpreterScript},
        {{"cscript", "wscript"}, {"js", "wsf", "vbs"}, Confidence::InterpreterScript},
        {{}, {"vbs", "js", "py", "pyc", "ps1", "cmd", "bat", "sh"}, Confidence::Script},
        {{}, {"exe"}, Confidence::Executable},
    }};
    return rules;
}

std::optional<Confidence> rateByRules(std::string_view interpreter, std::string_view extension)
{
    for (const auto& rule : scriptRules())
    {
        if (rule.interpreters.size() != 0 && !isOneOf(interpreter, rule.interpreters))
            continue;
        if (isOneOf(extension, rule.extensions))
            return rule.confidence;
    }
    return std::nullopt;
}

std::vector<std::string> tokenize(std::string_view text, std::string_view separators, std::string_view escapes)
{
    using Separator = boost::escaped_list_separator<char>;
    // The tokenizer works on iterators into this string, so it must live until the tokens have
    // been copied out. Adjacent separators yield empty tokens, which the rating later drops.
    const std::string input(text);
    const Separator separator{std::string(escapes), std::string(separators), std::string(kQuotes)};
    boost::tokenizer<Separator> tokens(input, separator);
    return std::vector<std::string>(tokens.begin(), tokens.end());
}

// One invalid escape discards every word of the pass, including those already collected. In the
// shell pass, an unquoted C:\temp\a.bat fails at "\t", while the cmd pass, whose escape is '^',
// reads it whole.
std::vector<std::string> collectSafely(const std::string& commandLine, std::string_view separators,
                                       std::string_view escapes)
{
    try
    {
        return collectCandidateWords(commandLine, separators, kQuotes, escapes);
    }
    catch (const boost::escaped_list_error&)
    {
        // Windows paths are not valid shell escapes: the other pass reads them.
        return {};
    }
}

}  // namespace script_candidates_detail

// Keeps a stack of open quotes above a base level for the whole text, and emits a region when its
// quote closes, so inner regions come before outer ones. For a "b 'c' d" e the regions are c, then
// b 'c' d, then the full text. A quote that is never closed gives no region. The views point into
// the text, which must outlive the result.
std::vector<QuotedRegion> splitQuotedRegions(std::string_view text, std::string_view quotes, std::string_view escapes)
{
    struct Level
    {
        std::size_t start;
        std::vector<std::string_view> parts;
        bool hasNested = false;
    };
    std::vector<Level> levels{Level{0, {}, false}};
    std::optional<std::size_t> lastClose;
    std::vector<QuotedRegion> regions;
    bool escaped = false;
    const auto between = [&](std::size_t from, std::size_t to) { return text.substr(from, to - from); };

    for (std::size_t p = 0; p < text.size(); ++p)
    {
        const char c = text[p];
        if (escapes.find(c) != std::string_view::npos)
        {
            // Toggles, so an escaped escape cancels itself: a quote after one escape character is
            // ordinary text, after two it counts.
            escaped = !escaped;
            continue;
        }
        const bool isQuote = !escaped && quotes.find(c) != std::string_view::npos;
        escaped = false;
        if (!isQuote)
            continue;

        Level& top = levels.back();
        // The base level has no opening quote. Without the size test, a quote at position 0 would
        // be compared with itself and taken for a closing one.
        if (levels.size() == 1 || c != text[top.start])
        {
            if (top.parts.empty())
                top.parts.push_back(between(top.start, p));
            else if (lastClose)
                top.parts.push_back(between(*lastClose + 1, p));
            // Must be set before push_back(), which may move the levels and leave the reference
            // dangling.
            top.hasNested = true;
            levels.push_back(Level{p, {}, false});
        }
        else
        {
            // The text between the last nested region and this closing quote is the final part of
            // the region.
            if (top.hasNested && lastClose)
                top.parts.push_back(between(*lastClose + 1, p));
            regions.push_back(QuotedRegion{between(top.start + 1, p), std::move(top.parts), top.hasNested, true});
            levels.pop_back();
            lastClose = p;
        }
    }

    Level& base = levels.front();
    if (lastClose)
        base.parts.push_back(text.substr(*lastClose + 1));
    // The whole text comes last and is marked as not quoted.
    regions.push_back(QuotedRegion{text, std::move(base.parts), base.hasNested, false});
    return regions;
}

// Strips blanks and quotes from both ends, then a switch in front of a value: "/File:C:\a.ps1"
// becomes "C:\a.ps1". The match is non-greedy, so it ends at the first colon and the drive letter
// survives. A word of blanks and quotes alone becomes empty.
void cleanCandidateWord(std::string& word)
{
    constexpr std::string_view kStripped = " \t'\"";
    const std::size_t first = word.find_first_not_of(kStripped);
    if (first == std::string::npos)
    {
        word.clear();
        return;
    }
    word = word.substr(first, word.find_last_not_of(kStripped) - first + 1);

    static const std::regex switchPrefix("^/\\S+?:");
    std::smatch match;
    if (std::regex_search(word, match, switchPrefix))
        word.erase(0, static_cast<std::size_t>(match.length(0)));
}

// Accepts a start of ./ or ../ (with either slash), a drive letter with colon and slash, a
// backslash, or a slash. A switch such as "/c" therefore counts as a path too.
bool looksLikePath(std::string_view word)
{
    static const std::regex patterns[] = {
        std::regex("^\\.{1,2}[\\\\/]"),
        std::regex("^[A-Za-z]:[\\\\/]"),
        std::regex("^\\\\"),
        std::regex("^/"),
    };
    return std::any_of(std::begin(patterns), std::end(patterns),
                       [&](const std::regex& pattern) { return std::regex_search(word.begin(), word.end(), pattern); });
}

std::vector<std::string> collectCandidateWords(std::string_view text, std::string_view separators,
                                               std::string_view quotes, std::string_view escapes)
{
    std::vector<std::string> words;
    for (const QuotedRegion& region : splitQuotedRegions(text, quotes, escapes))
    {
        std::string word(region.text);
        cleanCandidateWord(word);
        if (region.quoted)
        {
            words.push_back(word);
            // A quoted path stays whole, as splitting "C:\Program Files\a.bat" at the space would
            // break it. Other quoted text is added whole and also as separate words, since it may
            // be a command of its own.
            if (looksLikePath(word))
                continue;
        }
        if (region.hasNested)
        {
            // Only the text around nested quotes is split here; the nested regions were returned
            // separately.
            for (std::string_view part : region.parts)
            {
                auto tokens = script_candidates_detail::tokenize(part, separators, escapes);
                words.insert(words.end(), tokens.begin(), tokens.end());
            }
        }
        else
        {
            auto tokens = script_candidates_detail::tokenize(word, separators, escapes);
            words.insert(words.end(), tokens.begin(), tokens.end());
        }
    }
    return words;
}

std::vector<std::string> collectCandidatesShellSyntax(const std::string& commandLine)
{
    return script_candidates_detail::collectSafely(commandLine, " ", "\\");
}

// cmd also separates at tabs, commas, semicolons and equals signs: "x=run.bat" gives "run.bat"
// here but stays one word in the shell pass.
std::vector<std::string> collectCandidatesCmdSyntax(const std::string& commandLine)
{
    return script_candidates_detail::collectSafely(commandLine, " \t,;=", "^");
}

void classifyScriptCandidates(const std::vector<std::string>& words, std::string_view interpreter,
                              std::map<std::pair<std::string, std::string>, Confidence>& candidates)
{
    for (std::string word : words)
    {
        cleanCandidateWord(word);
        const bool pathLike = looksLikePath(word);
        const std::size_t separator = word.find_last_of("\\/");
        const std::size_t dot = word.rfind('.');
        // The dot must follow the last separator and not end the word: "C:\a.b\run" has its dot at
        // 4 and its last separator at 6, so it has no extension.
        const bool hasExtension =
            dot != std::string::npos && dot + 1 < word.size() && (separator == std::string::npos || separator < dot);
        Confidence confidence = Confidence::None;
        std::string extension;
        if (!hasExtension)
        {
            // A word with neither a path start nor a separator, such as "hello", keeps None and is
            // dropped.
            if (pathLike)
                confidence = Confidence::PathWithoutExtension;
            else if (separator != std::string::npos)
                confidence = Confidence::SeparatorOnly;
        }
        else
        {
            extension = word.substr(dot + 1);
            if (const auto rated = script_candidates_detail::rateByRules(interpreter, extension))
                confidence = *rated;
            else
                confidence =
                    pathLike || extension.size() < 6 ? Confidence::UnknownExtension : Confidence::LongUnknownExtension;
        }
        // A word already in the map keeps its first rating. Both passes use the same interpreter,
        // so the second would rate it the same.
        if (confidence != Confidence::None)
            candidates.emplace(std::make_pair(std::move(word), std::move(extension)), confidence);
    }
}

std::vector<ScriptCandidate> extractScriptCandidates(std::string_view interpreter, const std::string& commandLine)
{
    std::map<std::pair<std::string, std::string>, Confidence> rated;
    classifyScriptCandidates(collectCandidatesShellSyntax(commandLine), interpreter, rated);
    classifyScriptCandidates(collectCandidatesCmdSyntax(commandLine), interpreter, rated);

    std::vector<ScriptCandidate> candidates;
    candidates.reserve(rated.size());
    for (auto& [key, confidence] : rated)
        candidates.push_back(ScriptCandidate{key.first, confidence});

    // Puts equal paths side by side with the greatest confidence first, because unique() keeps the
    // first of each group.
    std::sort(candidates.begin(), candidates.end(), [](const ScriptCandidate& a, const ScriptCandidate& b) {
        if (a.path != b.path)
            return a.path > b.path;
        return a.confidence > b.confidence;
    });
    candidates.erase(std::unique(candidates.begin(), candidates.end(),
                                 [](const ScriptCandidate& a, const ScriptCandidate& b) { return a.path == b.path; }),
                     candidates.end());
    // Stable, so paths of equal confidence keep the descending order from above: b.ps1 comes
    // before a.ps1.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const ScriptCandidate& a, const ScriptCandidate& b) { return a.confidence > b.confidence; });
    return candidates;
}

}  // namespace web
