#include "events/parser/RecordHandlerTable.h"

#include "common/errors/Bug.h"

namespace events
{

void RecordHandlerTable::add(int caseNumber, Handler handler)
{
    // The record modules register the Event union's own case numbers, each once, when the table is built.
    VQ_ASSERT(caseNumber > 0 && caseNumber < kCaseCount);
    VQ_ASSERT(m_handlers[static_cast<std::size_t>(caseNumber)] == nullptr);
    m_handlers[static_cast<std::size_t>(caseNumber)] = handler;
}

RecordHandlerTable::Handler RecordHandlerTable::find(int caseNumber) const noexcept
{
    if (caseNumber <= 0 || caseNumber >= kCaseCount)
        return nullptr;
    return m_handlers[static_cast<std::size_t>(caseNumber)];
}

}  // namespace events
