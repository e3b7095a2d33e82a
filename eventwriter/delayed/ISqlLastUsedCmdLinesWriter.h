#pragma once

#include <cstdint>

#include "common/utils/Ticks.h"
#include "eventwriter/delayed/ISqlDelayedWriter.h"

namespace eventwriter
{

// The dates on which command lines were last used, collected from every writer.
class ISqlLastUsedCmdLinesWriter : public ISqlDelayedWriter
{
public:
    virtual void add(std::int64_t cmdLineId, utils::TimePoint time) = 0;
};

}  // namespace eventwriter
