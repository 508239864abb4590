#pragma once

#include <cstdio>
#include <optional>

#include <QString>
#include <QStringList>

// The scheduled tasks without a window: --task-list, --task-add NAME PROFILE
// TRIGGER..., --task-run NAME, --task-end NAME, --task-delete NAME. Returns
// the exit status (0 done, 1 with a message on `err`), or std::nullopt when
// the first argument is none of them.
std::optional<int> HandleTaskOptions(const QStringList& args, FILE* out, FILE* err);

// Their lines in --help.
QString TaskOptionsHelp();
