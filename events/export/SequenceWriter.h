#pragma once

#include "events/export/FileWriter.h"
#include "events/export/SequenceStreamWriter.h"

namespace events
{

// The event dump written to a file ("txt" unless the path says otherwise), safe to feed from
// several threads.
class SequenceWriter final : public FileWriterSynced<SequenceStreamWriter>
{
public:
    SequenceWriter(IReporting& reporting, SequenceStreamWriter::Settings settings)
        : FileWriterSynced<SequenceStreamWriter>(reporting, settings)
    {
    }

    std::string defaultExtension() const override { return "txt"; }
};

}  // namespace events
