#pragma once

#include <string>

namespace rules
{

// Text from agents made fit for an XML comment, where "--" may not appear and which may not end in "-"
// (some readers would end the comment early): every second hyphen of a run, and a hyphen that ends the
// text, are set apart by a space.
std::string xmlCommentText(const std::string& text);

}  // namespace rules
