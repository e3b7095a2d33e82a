#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/utils/Ticks.h"
#include "db/access/ModuleMetadata.h"
#include "events/model/CloudData.h"
#include "eventwriter/PathTokenReference.h"

namespace eventwriter
{
class ModuleReference;
}  // namespace eventwriter

class ProcessReference;

namespace eventwriter
{

// What the module visits collect for the module steps of a batch; each row holds references, not copies
// of the events, and is written after the module step gave every new module its id.

// A module loaded by a process, at a path given by its module path tokens.
struct ModuleLoadedRow
{
    std::int32_t locationKind = 0;
    std::shared_ptr<PathTokenReference> directory;
    std::shared_ptr<PathTokenReference> fileName;
    std::shared_ptr<ModuleReference> module;
    std::shared_ptr<ProcessReference> process;
};

// A module written (dropped) or loaded as a driver by a process whose image is originModule.
struct ModuleDropRow
{
    std::shared_ptr<ProcessReference> process;
    std::shared_ptr<ModuleReference> originModule;
    std::shared_ptr<ModuleReference> module;
};

struct ModuleOriginUrlRow
{
    std::shared_ptr<ModuleReference> module;
    std::u16string url;
};

struct ModuleOriginEmailRow
{
    std::shared_ptr<ModuleReference> module;
    std::u16string sender;
    std::u16string receiver;
    std::u16string subject;
    std::optional<utils::TimePoint> receivedAt;
};

// A module and the executable it came out of.
struct ModuleOriginParentRow
{
    std::shared_ptr<ModuleReference> module;
    std::shared_ptr<ModuleReference> parent;
};

// Metadata for a module whose reference did not take it; merged into the module information cache.
struct ModuleMetadataRow
{
    std::shared_ptr<ModuleReference> module;
    da::ModuleMetadata metadata;
};

// A reputation answer waiting for its module: the module may be empty until a reference stands for it.
struct ModuleReputationEntry
{
    std::shared_ptr<ModuleReference> module;
    utils::TimePoint time;
    cloudutils::CloudData answer;
};

}  // namespace eventwriter
