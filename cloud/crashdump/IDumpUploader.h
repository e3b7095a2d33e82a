#pragma once

#include <memory>

namespace crashdump
{

// Sends the dumps that earlier runs of the program left behind.
class IDumpUploader
{
public:
    virtual ~IDumpUploader() = default;
    // Called once, first thing of the application's initialisation.
    virtual void start() = 0;
};

using IDumpUploaderPtr = std::unique_ptr<IDumpUploader>;

}  // namespace crashdump
