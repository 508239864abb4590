#pragma once

#include <cstdio>

#include <QStringList>

class MeasurementEngine;

// The unattended start to its end: the command line, then a counted run
// (NoOfPUT_GET points, results file) or a scheduled run (measures until
// SIGTERM, SIGINT or SIGHUP, then writes its results file). Returns the
// exit status: 0 after a completed run (also one stopped before its first
// point), 2 after the usage text, 1 when the results file could not be
// written, when no point was measured because the message data could not
// be built, or when every point of a counted run failed (the reason goes to
// `err` in each case; the results file is written all the same). A progress
// line (points, failures, the last failure, the last time, the average) goes
// to `err` while a run measures, when `err` is a terminal.
int RunUnattended(MeasurementEngine& engine, const QStringList& args, FILE* err);
