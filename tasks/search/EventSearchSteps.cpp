/*
 * Turns one search value into an ordered list of steps, each joining a LIKE pattern, a statement
 * and an id range. The value is escaped once; its first and last separators and a known location
 * prefix then decide which name and path steps apply, while the settings switch whole groups on or
 * off. No search runs here, but asking rangeOf for a range may read the database. The steps keep
 * pointers to the ranges, so the ranges must outlive them.
 */
#include "tasks/search/EventSearchSteps.h"

#include <regex>
#include <string_view>
#include <utility>

#include "common/utils/TextConversion.h"
#include "db/statements/LikePattern.h"
#include "tasks/search/DefaultSearchStep.h"
#include "tasks/search/JoinedPathSearchStep.h"
#include "tasks/search/LocationPrefixNames.h"
#include "tasks/search/SearchStep.h"

namespace tasks
{
namespace
{

// The kind travels in the step's record and is handed over with each search next to the task id.
// It labels the result and does not shape the pattern, which is built separately.
enum MatchKind : std::int32_t
{
    kPerfect = 0,
    kLeading = 1,
    kMiddle = 2,
    kJoined = 3,
};

constexpr std::string_view kSeparators = "/\\";

const std::regex& fileNameExpression()
{
    // Compiled on the first call and shared by later ones, since building a regex costs far more
    // than matching with it.
    static const std::regex expression(R"(\w+\.\w+)");
    return expression;
}

class StepList
{
public:
    StepList(std::vector<std::unique_ptr<ISearchStep>>& steps, const utils::ITimeSource& time)
        : m_steps(steps), m_time(time)
    {
    }

    // Stores the address of range, not a copy, so that steps over the same table work on one
    // shared range.
    void add(const char* name, ESqlStatement statement, std::int32_t kind, std::string pattern, std::int64_t size,
             IdRange& range, std::int32_t patternCount = 1)
    {
        m_steps.push_back(std::make_unique<DefaultSearchStep>(
            SearchStepRecord{kind, std::move(pattern), size, name, &range}, m_time, statement, patternCount));
    }

    // storedPattern only fills the record; the search itself uses the separate parts. Without a
    // mountPoint the directory is matched on its own, and without a file only the directory part
    // counts.
    void addJoined(const char* name, const std::string& storedPattern, std::int64_t size, IdRange& range,
                   std::optional<std::string> mountPoint, std::string directory, std::optional<std::string> file)
    {
        m_steps.push_back(
            std::make_unique<JoinedPathSearchStep>(SearchStepRecord{kJoined, storedPattern, size, name, &range}, m_time,
                                                   std::move(mountPoint), std::move(directory), std::move(file)));
    }

private:
    std::vector<std::unique_ptr<ISearchStep>>& m_steps;
    const utils::ITimeSource& m_time;
};

}  // namespace

std::vector<std::unique_ptr<ISearchStep>> buildEventSearchSteps(const std::string& value,
                                                                const EventSearchSettings& settings,
                                                                const SearchRangeOf& rangeOf, IdRange& main,
                                                                const utils::ITimeSource& time)
{
    // Escaping comes before any wildcard is added, so a % or _ typed by the user is matched
    // literally while those appended below act as wildcards.
    const std::string escaped = dbc::escapeLikePattern(value);
    const std::size_t first = escaped.find_first_of(kSeparators);
    const std::size_t last = escaped.find_last_of(kSeparators);
    const bool separator = first != std::string::npos;
    // For HKLM\Run\x, first is 4 and last is 8, so there is a directory between the prefix and the
    // last part. With a single separator the two are equal.
    const bool severalSeparators = separator && first != last;

    // Taken from the raw value, because the escaped text would not equal a prefix name such as
    // %SYSTEM%. Without a separator, the head is the whole value.
    const std::string head = value.substr(0, value.find_first_of(kSeparators));
    const bool knownPrefix = !head.empty() && locationPrefixNames().contains(utils::toWideReplacing(head));
    // A known prefix written between percent signs. The size check keeps a lone % from counting as
    // both the opening and the closing sign.
    const bool environmentHead = knownPrefix && head.size() >= 2 && head.front() == '%' && head.back() == '%';
    const bool looksLikeFileName = std::regex_search(escaped, fileNameExpression());

    const std::int64_t unlimited = SearchStep::kUnlimited;
    const std::int64_t s = settings.queryStepSize;
    const std::int64_t f = settings.filesDirsStepSize;
    // The _ demands at least one more character, so abc_% finds abcd but leaves abc itself to the
    // perfect match.
    const std::string leading = escaped + "_%";
    // Demands at least one character before the value: %_abc% finds xabc, but neither abc nor
    // abcd.
    const std::string middle = "%_" + escaped + "%";
    const std::string anywhere = "%" + escaped + "%";

    std::vector<std::unique_ptr<ISearchStep>> steps;
    StepList list(steps, time);
    // Called only when a step is added, so a table that no step needs is not asked for its range.
    // The spelled-out return type matters: a deduced one would return a copy instead of the shared
    // range.
    const auto files = [&]() -> IdRange& { return rangeOf("files", "fileId"); };
    const auto directories = [&]() -> IdRange& { return rangeOf("directories", "dirId"); };

    // A value starting with a name like %SYSTEM% is left to the mount-point steps below, as the
    // prefix is looked up as a location kind and not as directory text.
    if (!environmentHead)
    {
        // A value with a separator is a path, so the file name steps are left out and the
        // directory steps still run.
        if (settings.perfectMatch && !separator)
            list.add("PerfectMatch-FileName", dbc::sqlStatement<"SEARCH_ACTIONS_BY_FILENAME">(), kPerfect, escaped,
                     unlimited, files());
        if (settings.perfectMatch)
            list.add("PerfectMatch-DirName", dbc::sqlStatement<"SEARCH_ACTIONS_BY_DIRNAME">(), kPerfect, escaped,
                     unlimited, directories());
        if (settings.leadingMatch && !separator)
            list.add("LeadingMatch-FileName", dbc::sqlStatement<"SEARCH_ACTIONS_BY_FILENAME">(), kLeading, leading, f,
                     files());
        if (settings.leadingMatch)
            list.add("LeadingMatch-DirName", dbc::sqlStatement<"SEARCH_ACTIONS_BY_DIRNAME">(), kLeading, leading, f,
                     directories());
        if (settings.middleMatch && !separator)
            list.add("MiddleMatch-FileName", dbc::sqlStatement<"SEARCH_ACTIONS_BY_FILENAME">(), kMiddle, middle, f,
                     files());
        if (settings.middleMatch)
            list.add("MiddleMatch-DirName", dbc::sqlStatement<"SEARCH_ACTIONS_BY_DIRNAME">(), kMiddle, middle, f,
                     directories());
    }
    if (separator)
    {
        // Empty before the % when the value ends in a separator, so that any file in the directory
        // matches.
        const std::string afterLast = escaped.substr(last + 1) + "%";
        if (knownPrefix)
        {
            const std::string mountPoint = escaped.substr(0, first + 1);
            list.addJoined("JoinedPath-MountPointDirectory", escaped, unlimited, directories(), mountPoint,
                           escaped.substr(first + 1) + "%", std::nullopt);
            if (severalSeparators)
                list.addJoined("JoinedPath-MountPointDirectoryFile", escaped, unlimited, directories(), mountPoint,
                               escaped.substr(first + 1, last - first), afterLast);
        }
        if (!environmentHead)
        {
            // Keeps the trailing separator and has no wildcard, so the directory must match in
            // full. This also runs for a known prefix without percent signs, in addition to the
            // mount-point steps.
            const std::string directory = escaped.substr(0, last + 1);
            list.addJoined("JoinedPath-DirectoryFile-ExactMatchDir", escaped, unlimited, directories(), std::nullopt,
                           directory, afterLast);
            // Needs text before the directory, which leaves the directories equal to it to the
            // step above.
            list.addJoined("JoinedPath-DirectoryFile-MiddleEndMatchDir", escaped, f, directories(), std::nullopt,
                           "%_" + directory, afterLast);
        }
        if (settings.additional)
            list.add("AnyMatch-Argument", dbc::sqlStatement<"SEARCH_ACTIONS_BY_ARGUMENT">(), kJoined, anywhere, s,
                     main);
    }
    if (settings.anyMatch)
    {
        // The statement takes the pattern in two places, hence the count of 2. With the default
        // queryStepSize of 100000 the size is 1000000 ids here and 10000000 for the WMI steps
        // using 100 * s.
        list.add("AnyMatch-UserName", dbc::sqlStatement<"SEARCH_ACTIONS_BY_USERNAME">(), kMiddle, anywhere, 10 * s,
                 main, 2);
        list.add("AnyMatch-GroupName", dbc::sqlStatement<"SEARCH_ACTIONS_BY_GROUPNAME">(), kMiddle, anywhere, 10 * s,
                 main);
        list.add("AnyMatch-WmiPersistanceString", dbc::sqlStatement<"SEARCH_ACTIONS_BY_WMI_PERSISTENCE_STRING">(),
                 kMiddle, anywhere, 100 * s, main);
        list.add("AnyMatch-WmiExecutionString", dbc::sqlStatement<"SEARCH_ACTIONS_BY_WMI_EXECUTION_STRING">(), kMiddle,
                 anywhere, 100 * s, main);
        list.add("AnyMatch-WmiQueryString", dbc::sqlStatement<"SEARCH_ACTIONS_BY_WMI_QUERY_STRING">(), kMiddle,
                 anywhere, 100 * s, main);
        // AMSI fragments and DNS replies are walked by the ids of their own tables, not by event
        // ids, so main would be the wrong range.
        list.add("AnyMatch-AmsiScriptContent", dbc::sqlStatement<"SEARCH_ACTIONS_BY_AMSI_SCRIPT_CONTENT">(), kMiddle,
                 anywhere, 10 * s, rangeOf("amsi_scripts_fragments", "id"));
        list.add("AnyMatch-DnsReply", dbc::sqlStatement<"SEARCH_ACTIONS_BY_DNS_REPLY">(), kMiddle, anywhere, 10 * s,
                 rangeOf("dns_replies", "replyId"));
    }
    // A word, a dot and a word anywhere in the value are enough, so both a.exe and a path ending
    // in it qualify.
    if (looksLikeFileName && settings.additional)
        list.add("AnyMatch-WmiExecutionPath", dbc::sqlStatement<"SEARCH_ACTIONS_BY_WMI_EXECUTION_PATH">(), kJoined,
                 anywhere, s, main);
    return steps;
}

}  // namespace tasks
