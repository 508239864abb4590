#pragma once

#include <cstdio>
#include <optional>

#include <QStringList>

// The program's own options, given as the first argument and beginning with
// "--": --version, --help (also -h), --export-settings FILE, --import-settings
// FILE, --write-setup-scripts FOLDER, --profile-list and the --task- options;
// a value may also be given as --option=VALUE.
// They are handled before the measurement command line. Returns the exit
// status when the first argument is one of them (or an unknown "--" option);
// std::nullopt to go on with the measurement command line.
std::optional<int> HandleLongOptions(const QStringList& args, FILE* out = stdout,
                                     FILE* err = stderr);

// --help: the usage text of the command line followed by the long options.
QString LongHelpText();
