#pragma once

#include <cstdio>

#include <QStringList>

// kavelin --write-setup-scripts FOLDER: writes the local and the remote setup
// script, as "Save Scripts" of the options dialog does, into FOLDER as
// <local queue manager>.def and <remote queue manager>.def, from the stored
// application settings and the default short names. Returns the exit status:
// 0 when both files were written, 1 when a setting is empty or a file could
// not be written (named on err), 2 without exactly one folder.
int WriteSetupScriptsOption(const QStringList& args, FILE* out, FILE* err);
