#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "common/json/JsonObject.h"
#include "common/utils/Ticks.h"
#include "web/grid/QueryDefinition.h"

class IReporting;
namespace dbc
{
class ISqlStatementsHandler;
}  // namespace dbc
namespace utils
{
class ConfigurationManager;
}

namespace json_generator
{

// The grid queries of `queries.cfg`, loaded once at start and then only read.
class QueryDefinitionsManager
{
public:
    // Throws JsonGeneratorError when the text is no valid file (the JSON error is logged first).
    QueryDefinitionsManager(IReporting& reporting, const utils::ConfigurationManager& configuration,
                            std::string_view fileText, const dbc::ISqlStatementsHandler& catalogue);

    // Reads one query item; it may inherit from the items loaded before it.
    std::shared_ptr<QueryDefinition> load(const utils::JsonObject& item, const dbc::ISqlStatementsHandler& catalogue);

    // The definition of exactly that name, or null.
    std::shared_ptr<const QueryDefinition> get(const std::string& name) const;

    // Every definition by name.
    const std::unordered_map<std::string, std::shared_ptr<const QueryDefinition>>& definitions() const noexcept
    {
        return m_definitions;
    }

private:
    IReporting& m_reporting;
    std::unordered_map<std::string, std::shared_ptr<const QueryDefinition>> m_definitions;
    std::unordered_set<std::string> m_debugNames;
    utils::Ticks m_maxExecutionHintTime{3'000'000'000};
};

}  // namespace json_generator
