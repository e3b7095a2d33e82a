#include "cloud/crashdump/DummyUploader.h"

namespace crashdump
{

void DummyUploader::start() {}

}  // namespace crashdump
