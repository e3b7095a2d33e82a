#pragma once

namespace machine_data
{

// The processors this process may run on: those of its affinity mask (a server started under `taskset` or a
// CPU set sees only its own), or the machine's when the mask cannot be read; 0 when neither is known.
unsigned int usableProcessorCount();

}  // namespace machine_data
