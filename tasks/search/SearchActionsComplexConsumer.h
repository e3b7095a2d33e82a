#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "db/access/SearchResultRow.h"
#include "events/model/IEventsConsumer.h"
#include "events/model/Visitor.h"

namespace groups
{
class IGroupsManager;
}
namespace rules
{
class IEngine;
class IRuleEvaluator;
}  // namespace rules

namespace tasks
{

// Evaluates the stored events an advanced search reads with one evaluator per computer, and keeps the
// stored events its rule matched.
class SearchActionsComplexConsumer : public events::Visitor, public events::IEventsConsumer
{
public:
    SearchActionsComplexConsumer(rules::IEngine& engine, groups::IGroupsManager& groups, std::int32_t taskId);
    ~SearchActionsComplexConsumer() override;

    bool consume(events::BaseEvent& event) override;
    void flush() override {}

    bool visitRuleActivatedAlarmEvent(events::RuleActivatedAlarmEvent* alarm) override;

    // The matches found since the last call.
    std::vector<da::SearchResultRow> takeResults();

private:
    class MatchConsumer : public events::IEventsConsumer
    {
    public:
        explicit MatchConsumer(SearchActionsComplexConsumer& owner) : m_owner(owner) {}
        bool consume(events::BaseEvent& event) override;
        void flush() override {}

    private:
        SearchActionsComplexConsumer& m_owner;
    };

    rules::IEngine& m_engine;
    groups::IGroupsManager& m_groups;
    std::int32_t m_taskId;
    MatchConsumer m_matches;
    std::unordered_map<std::int32_t, std::unique_ptr<rules::IRuleEvaluator>> m_evaluators;
    std::vector<da::SearchResultRow> m_results;
};

}  // namespace tasks
