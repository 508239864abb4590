#pragma once

#include <QString>

// Per-user folders: $XDG_CONFIG_HOME/Brondel/KAVELIN (the hive, queue manager
// definitions) and $XDG_DATA_HOME/Brondel/KAVELIN (results, autosave, tasks).
// Both are created on first use with owner-only permissions.
QString ConfigFolder();
QString DataFolder();

// The program's own libraries and modules: <folder of the running
// executable>/../lib/kavelin, as the build tree and the install tree lay it out.
QString PrivateLibraryFolder();
