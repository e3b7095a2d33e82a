#include "rules/eventfilter/Generator.h"

namespace rules::event_filter
{

bool Generator::open(const std::filesystem::path& path, bool addDefaultExtension)
{
    // The download's own name, not where the server keeps the file.
    writer().setRuleName(path.stem().string());
    return events::FileWriterSynced<GeneratorStreamWriter>::open(path, addDefaultExtension);
}

}  // namespace rules::event_filter
