#pragma once

#include <string>
#include <string_view>

namespace web
{

// A piece of a file name made from text that agents or users supplied, for a path under a folder of ours
// and for the quoted file name of "Content-Disposition": path separators, control characters, '"' and
// ':' become '_', and so does every '.' of a run of two or more, so that the piece can name no other
// folder, end no header and close no quote. Other bytes, UTF-8 included, stay as they are.
std::string safeFileNamePart(std::string_view text);

}  // namespace web
