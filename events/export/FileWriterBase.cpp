/*
 * Creates or empties the file with a system call, then opens the stream on the same path; a
 * failure of either step is logged.
 */
#include "events/export/FileWriterBase.h"

#include "common/reporting/IReporting.h"

#include <fcntl.h>
#include <unistd.h>

namespace events
{

bool FileWriterBase::openFile(std::ofstream& file, std::filesystem::path path, bool addDefaultExtension, bool binary,
                              IReporting& reporting) const
{
    // With a default extension of txt, the path report becomes report.txt, while report.csv stays
    // as it is.
    if (addDefaultExtension && !path.has_extension())
        path.replace_extension(defaultExtension());

    // Creating the file here gives it its mode; the stream below then truncates and writes it.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor >= 0)
    {
        ::close(descriptor);
        auto mode = std::ios::out | std::ios::trunc;
        if (binary)
            mode |= std::ios::binary;
        // The stream must be closed beforehand, since open() on an open stream fails.
        file.open(path, mode);
    }
    if (descriptor < 0 || !file.good())
    {
        reporting.log(Error, "Cannot create \"{}\"", path.string());
        return false;
    }
    return true;
}

}  // namespace events
