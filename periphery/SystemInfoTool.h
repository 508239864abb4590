#pragma once

#include <QString>
#include <QStringList>

// Desktop system information programs, in the order they are looked for.
QStringList SystemInfoPrograms();

// The first of them found on PATH (or in `searchPaths` when given); empty
// when none is installed.
QString FindSystemInfoProgram(const QStringList& searchPaths = {});
