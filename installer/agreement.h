#pragma once
// The licence agreement of Sovrita: the text the setup window shows and the
// install writes next to the uninstaller. UTF-8, paragraphs separated by a
// blank line (two LF characters). Portable.

#include <string>
#include <vector>

namespace inst {

const std::string& agreementText();

// Cuts the text at every pair of LF characters, turns each remaining LF
// into a space and keeps the pieces that are not empty, in order.
std::vector<std::string> splitAgreement(const std::string& text);

// The bytes of the agreement file: the UTF-8 byte-order mark EF BB BF, then
// the text with every LF written as CR LF.
std::string agreementFileBytes(const std::string& text);

}  // namespace inst
