#pragma once

#include "events/export/StreamWriter.h"
#include "rules/eventfilter/CoveringPaths.h"
#include "rules/eventfilter/PathNode.h"

#include <array>
#include <cstdint>
#include <string>

class IReporting;

namespace rules::event_filter
{

// Collects the events of one module instead of writing them, and at flush writes one event-filter
// rule that drops events like them: one operation per kind of operation seen, most frequent first,
// with "starts" conditions on the path prefixes that cover most of the file and registry events, and
// comments with the statistics behind the choice.
class GeneratorStreamWriter : public events::StreamWriter
{
public:
    static constexpr std::size_t kOperationTypes = 51;

    explicit GeneratorStreamWriter(IReporting& reporting) : m_reporting(reporting) {}

    // Counts the event under its operation type and adds its path; true.
    bool consume(events::BaseEvent& event) override;
    // Writes the rule.
    void flush() override;

    void setRuleName(std::string name) { m_ruleName = std::move(name); }

private:
    struct Operation
    {
        std::uint64_t events = 0;
        PathNode paths;
    };

    void writeOperation(std::size_t type, const Operation& operation);
    void writeCoveredPath(std::size_t type, const PathNode& root, const std::u16string& path, std::size_t indent);
    void writeRemainingPaths(std::size_t type, const PathNode& root, const std::vector<std::u16string>& selected);

    IReporting& m_reporting;
    GeneratorParameters m_parameters;
    std::string m_ruleName;
    std::array<Operation, kOperationTypes> m_operations;
    std::uint64_t m_totalEvents = 0;
    std::u16string m_moduleName;
};

}  // namespace rules::event_filter
