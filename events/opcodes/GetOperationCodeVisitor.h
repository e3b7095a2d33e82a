#pragma once

#include <cstdint>

#include "events/model/ConstVisitor.h"

namespace events
{

// Derives the operation code that a stored event row carries in its opcode column. The codes are a
// storage format: the stored-event reader picks the class to rebuild from them, so they never change.
// The caller sets the output to 0 first; classes without a code leave it untouched and answer false.
class GetOperationCodeVisitor : public ConstVisitor
{
public:
    explicit GetOperationCodeVisitor(std::uint8_t* operationCode) noexcept : m_operationCode(operationCode) {}

    // One operation per class of VQ_OPERATION_EVENT_CLASSES (EventClasses.h).
#define VQ_DECLARE_OPERATION_CODE_VISIT(Class) bool visit##Class(const Class* event) override;
    VQ_OPERATION_EVENT_CLASSES(VQ_DECLARE_OPERATION_CODE_VISIT)
#undef VQ_DECLARE_OPERATION_CODE_VISIT

private:
    bool write(std::uint8_t code) noexcept;

    std::uint8_t* m_operationCode;
};

// The operation code of one event; 0 for a class that has none.
std::uint8_t getOperationCode(const BaseEvent& event);

}  // namespace events
