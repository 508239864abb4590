#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

#include <QTemporaryDir>

#include "bench/BenchSampling.h"
#include "engine/MeasurementEngine.h"
#include "mq/MQI.h"
#include "mq/MQLibrary.h"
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

// The message options a session derives from a profile, so that a bare pair
// asks the queue manager for exactly what the engine asks.
struct PairOptions {
    MQLONG persistence = mqc::MQPER_NOT_PERSISTENT;
    MQLONG expiryTenths = mqc::MQEI_UNLIMITED;
    MQLONG waitMs = 0;
};

inline PairOptions OptionsOf(const ProfileSettings& p) {
    PairOptions o;
    o.persistence = p.PersistentData ? mqc::MQPER_PERSISTENT : mqc::MQPER_NOT_PERSISTENT;
    o.expiryTenths = p.ExpiryInterval > 0 ? MQLONG{p.ExpiryInterval} * 10 : mqc::MQEI_UNLIMITED;
    o.waitMs = p.WaitInterval > 0 ? MQLONG{p.WaitInterval} * 1000 : 0;
    return o;
}

// MQPUT and the MQGET of the same message, straight on the built-in queue
// manager, with the options of a session.
class BarePair {
  public:
    static constexpr const char* kQueue = "SYSTEM.DEFAULT.LOCAL.QUEUE";

    explicit BarePair(PairOptions options) : options_(options) {}

    bool Open() {
        const std::string path = MQLibrary::BuiltInFolder() + "/libkavelin-qm.so";
        void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!lib)
            return false;
        conn_ = reinterpret_cast<MQCONN_t>(dlsym(lib, "MQCONN"));
        open_ = reinterpret_cast<MQOPEN_t>(dlsym(lib, "MQOPEN"));
        put_ = reinterpret_cast<MQPUT_t>(dlsym(lib, "MQPUT"));
        get_ = reinterpret_cast<MQGET_t>(dlsym(lib, "MQGET"));
        close_ = reinterpret_cast<MQCLOSE_t>(dlsym(lib, "MQCLOSE"));
        disc_ = reinterpret_cast<MQDISC_t>(dlsym(lib, "MQDISC"));
        if (!conn_ || !open_ || !put_ || !get_ || !close_ || !disc_)
            return false;
        char qm[49] = {};
        MQLONG cc = 0, rc = 0;
        conn_(qm, &hconn_, &cc, &rc);
        if (rc != 0)
            return false;
        MQOD od = MQOD::Default();
        od.ObjectName.set(kQueue);
        open_(hconn_, &od, mqc::MQOO_OUTPUT, &out_, &cc, &rc);
        if (rc != 0)
            return false;
        od = MQOD::Default();
        od.ObjectName.set(kQueue);
        open_(hconn_, &od, mqc::MQOO_INPUT_SHARED, &in_, &cc, &rc);
        return rc == 0;
    }
    void Close() {
        MQLONG cc = 0, rc = 0;
        close_(hconn_, &out_, mqc::MQCO_NONE, &cc, &rc);
        close_(hconn_, &in_, mqc::MQCO_NONE, &cc, &rc);
        disc_(&hconn_, &cc, &rc);
    }
    // One put and the get of the same message.
    bool Pair(std::string& data) {
        MQMD md = MQMD::Default();
        md.Format.set(mqc::MQFMT_STRING);
        md.Persistence = options_.persistence;
        md.Expiry = options_.expiryTenths;
        MQPMO pmo = MQPMO::Default();
        MQLONG cc = 0, rc = 0, length = 0;
        put_(hconn_, out_, &md, &pmo, static_cast<MQLONG>(data.size()), data.data(), &cc, &rc);
        if (rc != 0)
            return false;
        MQGMO gmo = MQGMO::Default();
        gmo.Options =
            options_.waitMs > 0 ? mqc::MQGMO_WAIT + mqc::MQGMO_CONVERT : mqc::MQGMO_CONVERT;
        gmo.WaitInterval = options_.waitMs;
        MQMD gmd = MQMD::Default();
        gmd.MsgId = md.MsgId;
        gmd.CodedCharSetId = mqc::MQCCSI_Q_MGR;
        gmd.Encoding = mqc::MQENC_NATIVE;
        get_(hconn_, in_, &gmd, &gmo, static_cast<MQLONG>(data.size()), data.data(), &length, &cc,
             &rc);
        return rc == 0;
    }

  private:
    PairOptions options_;
    MQCONN_t conn_ = nullptr;
    MQOPEN_t open_ = nullptr;
    MQPUT_t put_ = nullptr;
    MQGET_t get_ = nullptr;
    MQCLOSE_t close_ = nullptr;
    MQDISC_t disc_ = nullptr;
    MQHCONN hconn_ = 0;
    MQHOBJ out_ = 0, in_ = 0;
};

// Nanoseconds per bare pair as the mean over n pairs (after a warm-up), on a
// thread of its own like the engine's MQ thread; -1 when no queue manager serves.
inline double BarePairNanos(const ProfileSettings& p, int n) {
    double ns = -1;
    std::thread([&] {
        BarePair pair(OptionsOf(p));
        if (!pair.Open())
            return;
        std::string data(static_cast<size_t>(p.MessageDataSize), 'K');
        for (int i = 0; i < 200; ++i)
            pair.Pair(data);
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i) {
            if (!pair.Pair(data))
                return;
        }
        ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0)
                 .count() /
             n;
        pair.Close();
    }).join();
    return ns;
}

using kavelin::bench::Median;

// Context for the whole-point figure: one round trip of a value between two
// spinning threads, in ns. A point is handed to the MQ thread and back, and on
// a virtual machine this varies with where the two threads land.
inline double ThreadRoundTripNanos(int n) {
    std::atomic<int> there{0}, back{0};
    std::thread peer([&] {
        for (int i = 1; i <= n; ++i) {
            while (there.load(std::memory_order_acquire) != i) {
            }
            back.store(i, std::memory_order_release);
        }
    });
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 1; i <= n; ++i) {
        there.store(i, std::memory_order_release);
        while (back.load(std::memory_order_acquire) != i) {
        }
    }
    const auto t1 = std::chrono::steady_clock::now();
    peer.join();
    return std::chrono::duration<double, std::nano>(t1 - t0).count() / n;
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
