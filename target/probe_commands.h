// Free-form probe text commands (NC, NROM, NROMD, NSBP, NSBPD and lines beginning with
// "&", with the interactive "#" prompt) and the PATH command.
#pragma once

#include <string_view>

namespace zl {

// Sends text (a leading "&" and the blanks after it skipped) to the probe after a newline
// and prints its reply; without text it prompts "#" for lines until one begins with "&".
void SendProbeTextCommand(std::string_view text);

void NcCommand();     // NC [text]: "nc" and the text
void NromCommand();   // NROM
void NromdCommand();  // NROMD
void NsbpCommand();   // NSBP
void NsbpdCommand();  // NSBPD
void PathCommand();   // PATH [directory]

}  // namespace zl
