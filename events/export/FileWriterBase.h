#pragma once

#include "events/export/StreamWriter.h"

#include <filesystem>
#include <fstream>
#include <string>

class IReporting;

namespace events
{

// A stream writer that is first opened on a file, then fed, then flushed, which completes and closes
// the file.
class FileWriterBase : public StreamWriter
{
public:
    // With addDefaultExtension, a path without extension gets defaultExtension(). True when the file
    // is open and further output goes to it; on failure "Cannot create \"{}\"" is logged and nothing
    // changes.
    virtual bool open(const std::filesystem::path& path, bool addDefaultExtension) = 0;
    // The extension without its point.
    virtual std::string defaultExtension() const = 0;

protected:
    // Opens `file` on the path (extension added as above), truncating it: a new file is open to the
    // server's user alone and a symbolic link at the path is not followed, since the path names a
    // download in the server's own folder. Logs the failure; true when the stream is good.
    bool openFile(std::ofstream& file, std::filesystem::path path, bool addDefaultExtension, bool binary,
                  IReporting& reporting) const;
};

}  // namespace events
