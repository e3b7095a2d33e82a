/*
 * Pairs one search statement with the record and time source kept by SearchStep, so a plain
 * pattern search needs no class of its own. The record's pattern and match kind are read back
 * through the base class when search() runs.
 */
#pragma once

#include <cstdint>

#include "db/statements/SqlStatementId.h"
#include "tasks/search/SearchStep.h"

namespace tasks
{

// A step that runs one search statement with its pattern bound patternCount times.
class DefaultSearchStep : public SearchStep
{
public:
    DefaultSearchStep(SearchStepRecord record, const utils::ITimeSource& time, ESqlStatement statement,
                      std::int32_t patternCount)
        : SearchStep(std::move(record), time), m_statement(statement), m_patternCount(patternCount)
    {
    }

    void search(std::int64_t from, std::int64_t to, da::IEventSearchData& data, const da::SearchTaskInfo& record,
                std::int64_t allowance) override;

    ESqlStatement statement() const { return m_statement; }
    std::int32_t patternCount() const { return m_patternCount; }

private:
    ESqlStatement m_statement;
    // Has to agree with the number of pattern parameters in m_statement: 2 for the user name
    // search, 1 for the other steps.
    std::int32_t m_patternCount;
};

}  // namespace tasks
