#include "events/parser/RecordHandlerTable.h"

#include <stdexcept>
#include <string>

namespace events
{

void RecordHandlerTable::add(int caseNumber, Handler handler)
{
    if (caseNumber <= 0 || caseNumber >= kCaseCount)
        throw std::logic_error("record handler for case " + std::to_string(caseNumber) + " is outside the Event union");
    if (m_handlers[static_cast<std::size_t>(caseNumber)] != nullptr)
        throw std::logic_error("record handler for case " + std::to_string(caseNumber) + " registered twice");
    m_handlers[static_cast<std::size_t>(caseNumber)] = handler;
}

RecordHandlerTable::Handler RecordHandlerTable::find(int caseNumber) const noexcept
{
    if (caseNumber <= 0 || caseNumber >= kCaseCount)
        return nullptr;
    return m_handlers[static_cast<std::size_t>(caseNumber)];
}

}  // namespace events
