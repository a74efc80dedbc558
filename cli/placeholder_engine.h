// A minimal engine main function used until the command loop exists: it prints a
// banner and echoes each command line into the Command pane.
#pragma once

#include <string>

namespace zl {
void SetPlaceholderStartupText(const std::string& text);
void PlaceholderEngineMain();
}  // namespace zl
