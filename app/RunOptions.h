#pragma once

#include <cstdio>
#include <optional>

#include <QStringList>

#include "metrics/TelemetryConfig.h"

// The options that apply to the run they precede, in place of the
// application settings: --jsonl FILE, --metrics ADDRESS:PORT and
// --pushgateway URL ("kavelin --jsonl points.jsonl -p P -n 100 -f r.txt";
// with nothing after them the window opens with them).
//
// Takes them off the front of `args` into *overrides. Returns the exit status
// when one lacks its value (2, with the reason on `err`); std::nullopt to go
// on with what is left. A value that cannot be used is reported when the run
// starts, and the run measures all the same.
std::optional<int> TakeRunOptions(QStringList& args, TelemetryOverrides* overrides, FILE* err);

bool IsRunOption(const QString& argument);

// The lines of --help that describe them.
QString RunOptionsHelp();
