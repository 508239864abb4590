#pragma once

#include <optional>

#include <QString>

#include "options/ProfileForm.h"

// A connection name that is a URL with a password is refused when the profile is saved, so
// that the password never reaches the hive nor an export (the program would refuse the URL
// anyway). The message says where the password belongs instead.
std::optional<FormProblem> ConnectionNamePasswordProblem(const QString& connectionName);
