#pragma once

#include <string>
#include <string_view>

// Text from outside the program (a broker, a server, an imported setting, a
// file) as it may be written to a file, a row, a mail or a terminal: control
// characters (C0, DEL and C1) and bytes that are not part of valid UTF-8
// become \xNN, one for each byte, so that no such text can end a line or start
// one of its own. The rest is kept. Without Qt: the built-in queue manager
// uses it too.
std::string PrintableText(std::string_view text);
