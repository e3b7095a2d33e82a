/*
 * Starts a writer on standard output and flushes its current stream.
 */
#include "events/export/StreamWriter.h"

#include <iostream>

namespace events
{

StreamWriter::StreamWriter() : m_out(&std::cout) {}

bool StreamWriter::flushStream()
{
    m_out->flush();
    return true;
}

}  // namespace events
