#pragma once

#include <optional>

#include <QStringList>

// The program's own options (arguments that begin with "--"), handled before
// the measurement command line. Returns the exit status when one of them was
// handled and the program should end; std::nullopt to go on.
std::optional<int> HandleLongOptions(const QStringList& args);
