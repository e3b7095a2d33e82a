/*
 * Runs the step's single statement over the ids from from up to to, passing on the record's task
 * id and the step's pattern.
 */
#include "tasks/search/DefaultSearchStep.h"

#include "db/access/IEventSearchData.h"
#include "db/access/SearchTaskInfo.h"

namespace tasks
{

void DefaultSearchStep::search(std::int64_t from, std::int64_t to, da::IEventSearchData& data,
                               const da::SearchTaskInfo& record, std::int64_t allowance)
{
    data.searchActions(m_statement, record.taskId, matchKind(), from, to, pattern(), m_patternCount, allowance);
}

}  // namespace tasks
