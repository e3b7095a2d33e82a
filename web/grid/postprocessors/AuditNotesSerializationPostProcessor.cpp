/*
 * Adds one note cell to a row, chosen by two other cells of that row: the context cell picks a
 * note table and the value cell picks the name in it.
 */
#include "web/grid/postprocessors/AuditNotesSerializationPostProcessor.h"

namespace serialization_pp
{

AuditNotesSerializationPostProcessor::AuditNotesSerializationPostProcessor(const IParamsSource& parameters)
    : m_contextSource(parameters.getString("contextSource")),
      m_valueSource(parameters.getString("valueSource")),
      m_columnName(parameters.getString("columnName"))
{
}

bool AuditNotesSerializationPostProcessor::process(std::vector<SerializedItem>& items)
{
    if (m_contextSource.empty() || m_valueSource.empty() || m_columnName.empty())
        return false;
    // Both positions are kept from the first call, so later rows must have their items in the same
    // order.
    const auto context = m_contextPosition.get(items, m_contextSource);
    const auto value = m_valuePosition.get(items, m_valueSource);
    if (!context || !value || *context >= items.size() || *value >= items.size())
        return false;
    std::string note;
    if (const auto code = leadingInteger(items[*value].value))
    {
        if (const char* name = auditNoteName(items[*context].value, *code))
            note = quotedCell(name);
    }
    // The item is added even without a note, so rows keep the same number of columns. Context "60"
    // with value 3 gives "Reboot" in quotes.
    items.push_back(SerializedItem{m_columnName, std::move(note), true});
    return true;
}

}  // namespace serialization_pp
