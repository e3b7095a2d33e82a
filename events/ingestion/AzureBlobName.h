#pragma once

#include <string>
#include <string_view>

namespace events
{

// Entry names become blob names, and blob names URL paths. Entry names come partly from agents (the
// computer's name), so the mapping keeps every name one plain relative path of its own:
// - a name that is empty, absolute, holds NUL, or has an empty, "." or ".." level is refused with
//   std::invalid_argument, as the disk storage refuses it;
// - within a level, control characters, '%', ':' (the listing's delimiter), '\' and a trailing '.' (which
//   the service would drop) travel as %XX, so no level turns into several or into another one.
// blobNameToEntryName undoes the escaping, so the names a listing yields can be given back.
std::string entryNameToBlobName(std::string_view entryName);
std::string blobNameToEntryName(std::string_view blobName);

// The URL path form of a blob name: every byte but the unreserved characters and '/' as %XX, '?' and
// '#' included, so that the name never reaches into the query or the fragment.
std::string escapeBlobPath(std::string_view blobName);

// The form of a query parameter value: every byte but the unreserved characters as %XX.
std::string escapeQueryValue(std::string_view value);

}  // namespace events
