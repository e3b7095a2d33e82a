#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "db/access/Alarm.h"

namespace dbc
{
class ResultSet;
}

namespace da
{

// The severity band of a score: 1 to 39 gives 1, 40 to 69 gives 2, 70 to 100 gives 3, anything else 0.
std::int32_t scoreToSeverity(std::int32_t score) noexcept;

// Renders a stored path (its location kind and the valid UTF-8 text below that location) as the console
// shows it. Location kinds belong to the event model, above this library, so the caller supplies it.
using AlarmPathRenderer = std::function<std::string(std::uint32_t kind, const std::string& path)>;

// The name a Mach-O module's signer is shown under: the first certificate name holding the signer name,
// without its first "Developer ID Application:"; the first certificate name when the signer name is
// empty; the signer name itself when no certificate name holds it.
std::string chooseMachoSigner(const std::string& signerName, const std::array<std::string, 5>& certificateNames);

// Reads columns 0 to 105 of the alarm detail statement into the alarm; only the fields those columns
// fill are written. A path whose text is not valid UTF-8 is rendered with an empty relative part.
void readAlarmHeadColumns(dbc::ResultSet& rows, Alarm& alarm, const AlarmPathRenderer& renderPath);

// Reads columns 106 to 125 (the detection's description, occurrences, tags and risk scores).
// A tags column that is not a JSON array of tags throws JsonParserError.
void readAlarmTailColumns(dbc::ResultSet& rows, Alarm& alarm);

}  // namespace da
