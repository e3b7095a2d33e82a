#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/utils/Ticks.h"
#include "events/parser/PBEParser.h"
#include "support/FakeTimeSource.h"
#include "support/RecordingEventsConsumer.h"
#include "support/RecordingReporter.h"

namespace vqtest
{

// A bundle parser with what a test needs around it: a recording log sink (every level), a fake clock
// and one recording consumer per pass. `run` walks a bundle the way the pipeline does: prepare and
// walk the first pass, clear the process tables, prepare again and walk the second pass, release.
struct BundleParsing
{
    // 2024-01-01 00:00:00 UTC, the parser's own time before any SetTimestampRecord.
    static constexpr utils::TimePoint kParserStart{utils::Ticks(17'040'672'000'000'000)};

    explicit BundleParsing(int maxProcessDepth = 2000)
        : time(kParserStart), parser(reporter, &firstPass, maxProcessDepth, time)
    {
    }

    // False when a pass failed (the bundle did not decode or a record failed it).
    bool run(std::string_view bytes)
    {
        if (!parser.prepareBundle(bytes) || !parser.processRecords(events::PBEParser::kFirstPass))
            return false;
        parser.clearBetweenPasses();
        parser.setConsumer(&secondPass);
        const bool ok = parser.prepareBundle(bytes) && parser.processRecords(events::PBEParser::kSecondPass);
        parser.releaseBundle();
        return ok;
    }

    // One walk with the first-pass consumer, without clearing anything before it.
    bool walk(std::string_view bytes, int passMask)
    {
        return parser.prepareBundle(bytes) && parser.processRecords(passMask);
    }

    // The logged lines of one level, in order.
    std::vector<std::string> linesAt(int level) const
    {
        std::vector<std::string> lines;
        for (const auto& [lineLevel, text] : reporter.lines())
            if (lineLevel == level)
                lines.push_back(text);
        return lines;
    }

    RecordingReporter reporter;
    FakeTimeSource time;
    RecordingEventsConsumer firstPass;
    RecordingEventsConsumer secondPass;
    events::PBEParser parser;
};

}  // namespace vqtest
