#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <vector>

#include <QTemporaryDir>

#include "engine/MeasurementEngine.h"
#include "settings/ProfileSettings.h"

// Benchmarks keep their settings away from the user's: a temporary XDG tree.
class ScratchHome {
  public:
    ScratchHome() {
        qputenv("XDG_CONFIG_HOME", (dir_.path() + "/config").toLocal8Bit());
        qputenv("XDG_DATA_HOME", (dir_.path() + "/data").toLocal8Bit());
    }

  private:
    QTemporaryDir dir_;
};

inline ProfileSettings BenchProfile() {
    ProfileSettings p = NewProfile();
    p.ProfileName = "Bench";
    p.QueueManager = "";
    p.SenderQueue = "SYSTEM.DEFAULT.LOCAL.QUEUE";
    p.RecieverQueue = "SYSTEM.DEFAULT.LOCAL.QUEUE";
    p.MessageDataSize = 100;
    p.MessageDataDescr = "Generated";
    p.MeasureWaitInterval = 0;
    p.VisibleResultColumns = 1023;
    p.ShowPingStatistics = false;
    p.ReconnectRequired = true;
    return p;
}

// Makes the profile active and the columns ready, as a start does.
inline void UseProfile(MeasurementEngine& engine, const ProfileSettings& p) {
    engine.Settings().ActiveProfile = p.ProfileName.trimmed();
    engine.ActiveProfile() = p;
    engine.ShowResultColumns();
}

inline double Median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

inline long PeakRssKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

inline long CurrentRssKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
        status.ignore(4096, '\n');
    }
    return 0;
}

inline void Report(const char* name, const std::string& text) {
    std::fputs(text.c_str(), stdout);
    if (const char* dir = std::getenv("KAVELIN_BENCH_DIR"); dir && *dir)
        std::ofstream(std::string(dir) + "/" + name + ".txt") << text;
}
