#pragma once

#include <QString>

// The user guide: <prefix>/share/kavelin/Help/Help.htm beside an installed
// program, the source tree's docs/Help/Help.htm for a program in a build tree.
QString HelpPagePath();
