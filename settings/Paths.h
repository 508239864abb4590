#pragma once

#include <QString>

// Per-user folders: $XDG_CONFIG_HOME/Brondel/KAVELIN (the hive, queue manager
// definitions) and $XDG_DATA_HOME/Brondel/KAVELIN (results, autosave, tasks).
// Both are created on first use with owner-only permissions.
QString ConfigFolder();
QString DataFolder();

// The layout of the build tree and the install tree: <prefix>/bin/kavelin is
// a small launcher that starts <prefix>/lib/kavelin/kavelin, the program,
// which lives beside its own libraries and modules. Other executables (tests,
// benchmarks in <build>/tests, <build>/bin) find those in ../lib/kavelin.

// The program's own libraries and modules, <prefix>/lib/kavelin.
QString PrivateLibraryFolder();
// <prefix>/bin, the folder of the command that users and cron start; for
// other executables their own folder.
QString CommandFolder();
// The command that starts this program (<prefix>/bin/kavelin): what crontab
// lines run. For other executables, the executable itself.
QString CommandPath();
