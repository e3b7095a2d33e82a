#pragma once

#include <string_view>

namespace utils
{

// Name under which the remote agent configuration registers its configuration listener (the
// registration takes it as UTF-8).
inline constexpr std::u16string_view remoteClientConfigurationName = u"RemoteClientConfiguration";

// Configuration section whose keys the remote agent configuration reads, each as "{}.{}" of section
// and key.
inline constexpr std::u16string_view repunetConnectionSection = u"RepunetConnection";

}  // namespace utils
