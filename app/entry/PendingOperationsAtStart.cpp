#include "app/entry/PendingOperationsAtStart.h"

#include <memory>

#include "corelib/runtime/PendingFileOperations.h"

namespace entry
{

std::size_t installPendingFileOperations(const std::filesystem::path& dataDirectory, bool carryOut)
{
    try
    {
        auto list = std::make_shared<corelib::PendingFileOperations>(dataDirectory / "pending-file-operations");
        const std::size_t failed = carryOut ? list->processAtStart() : 0;
        corelib::PendingFileOperations::setProcessList(std::move(list));
        return failed;
    }
    catch (const std::exception&)
    {
        // The server starts all the same: what stays scheduled is tried at the next start.
        return 0;
    }
}

}  // namespace entry
