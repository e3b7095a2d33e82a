#pragma once

#include "events/export/FileWriter.h"
#include "rules/eventfilter/GeneratorStreamWriter.h"

namespace rules::event_filter
{

// The event-filter rule of one module written to a file ("xml" unless the path says otherwise),
// named after the path it is opened on.
class Generator final : public events::FileWriterSynced<GeneratorStreamWriter>
{
public:
    explicit Generator(IReporting& reporting) : events::FileWriterSynced<GeneratorStreamWriter>(reporting, reporting) {}

    // The rule takes the path, as given and with forward slashes, as its name.
    bool open(const std::filesystem::path& path, bool addDefaultExtension) override;
    std::string defaultExtension() const override { return "xml"; }
};

}  // namespace rules::event_filter
