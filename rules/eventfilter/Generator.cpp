#include "rules/eventfilter/Generator.h"

namespace rules::event_filter
{

bool Generator::open(const std::filesystem::path& path, bool addDefaultExtension)
{
    writer().setRuleName(path.generic_string());
    return events::FileWriterSynced<GeneratorStreamWriter>::open(path, addDefaultExtension);
}

}  // namespace rules::event_filter
