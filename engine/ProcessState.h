#pragma once

#include <cstdint>
#include <string>

#include <QString>

// The measurement state that lives for the whole program run (one per engine;
// a process has one engine). Counters are wide: scheduled runs of millions of
// points are normal.
struct ProcessState {
    // The text that is put and got; the get writes the received text back.
    std::string MessageData;
    // Step of the millisecond tick, measured once at start.
    int16_t TimerResolution = 1;
    // Where an unattended run writes its results.
    QString ResultsFileName;
    // Trimmed ProfileName + "_Autosave.txt", inside DataFolder().
    QString AutosaveFileName;
    // Successful points since the last autosave.
    int64_t AutosaveCounter = 0;
    // Started by -schedultask: the results are written when the run ends.
    bool ScheduledRun = false;
    // The mail sender started its connection to the mail server.
    bool MailAvailable = false;
};
