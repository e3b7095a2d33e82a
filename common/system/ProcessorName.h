#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace machine_data
{

// The processor's name, at most `capacity` - 1 characters (the capacity counts the terminator of the
// fixed buffers the callers keep), with leading blanks and tabs removed and, when asked and known,
// " (<n> MHz)" appended within the capacity. The name is the first "model name" of the CPU description,
// or its "Processor" line on machines that have no model name. False with an empty name when the
// description cannot be read or names no processor.
bool readProcessorName(std::u16string& name, std::size_t capacity, bool appendClockRate,
                       const std::filesystem::path& cpuInfo = "/proc/cpuinfo");

}  // namespace machine_data
