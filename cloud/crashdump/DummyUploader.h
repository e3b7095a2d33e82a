#pragma once

#include "cloud/crashdump/IDumpUploader.h"

namespace crashdump
{

// The uploader when uploads are off: dumps stay where they are.
class DummyUploader : public IDumpUploader
{
public:
    void start() override;
};

}  // namespace crashdump
