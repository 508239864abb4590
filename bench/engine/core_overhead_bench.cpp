// What MQPing measures on the built-in queue manager against the bare
// MQPUT+MQGET pair, in one run.
//
// The engine's response time is end tick minus start tick, modulo 2^32. Fed
// with a tick source that counts nanoseconds instead of milliseconds (it
// wraps every 4.3 s, far above one point), the very same code path reports
// nanoseconds, so the figures can be compared finely: the difference is what
// the timed section holds beyond the pair (the two status texts handed to
// the UI thread, and the session facade). The cost of two such status posts
// alone is measured as well.
#include <chrono>
#include <dlfcn.h>
#include <string>
#include <thread>

#include <QCoreApplication>
#include <QEventLoop>

#include "core_BenchSupport.h"
#include "engine/HeadlessView.h"
#include "engine/ITickSource.h"
#include "engine/clsHistoryMonitor.h"
#include "mq/MQI.h"
#include "mq/MQLibrary.h"

namespace {

constexpr int kRounds = 5;
constexpr int kPerRound = 2000;
constexpr const char* kQueue = "SYSTEM.DEFAULT.LOCAL.QUEUE";

class NanosecondTicks : public ITickSource {
  public:
    uint32_t Ticks() override {
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
        return static_cast<uint32_t>(ns.count());
    }
};

// The two verbs straight from the built-in queue manager, timed with the
// same microsecond tick.
class BarePair {
  public:
    bool Open() {
        const std::string path = MQLibrary::BuiltInFolder() + "/libkavelin-qm.so";
        void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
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
    // Nanoseconds for one put and the get of the same message.
    bool Time(NanosecondTicks& ticks, std::string& data, double& ns) {
        MQMD md = MQMD::Default();
        md.Format.set(mqc::MQFMT_STRING);
        MQPMO pmo = MQPMO::Default();
        MQLONG cc = 0, rc = 0, length = 0;
        const uint32_t start = ticks.Ticks();
        put_(hconn_, out_, &md, &pmo, static_cast<MQLONG>(data.size()), data.data(), &cc, &rc);
        if (rc != 0)
            return false;
        MQMD gmd = MQMD::Default();
        gmd.MsgId = md.MsgId;
        MQGMO gmo = MQGMO::Default();
        gmo.Options = mqc::MQGMO_CONVERT;
        get_(hconn_, in_, &gmd, &gmo, static_cast<MQLONG>(data.size()), data.data(), &length, &cc,
             &rc);
        ns = static_cast<double>(ticks.Ticks() - start);
        return rc == 0;
    }

  private:
    MQCONN_t conn_ = nullptr;
    MQOPEN_t open_ = nullptr;
    MQPUT_t put_ = nullptr;
    MQGET_t get_ = nullptr;
    MQCLOSE_t close_ = nullptr;
    MQDISC_t disc_ = nullptr;
    MQHCONN hconn_ = 0;
    MQHOBJ out_ = 0, in_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ScratchHome home;
    NanosecondTicks ticks;
    std::vector<double> bare, engine;
    std::string data(100, 'K');

    for (int round = 0; round < kRounds; ++round) {
        // The bare pair runs on a thread of its own too, like the engine's.
        std::thread([&] {
            BarePair pair;
            if (!pair.Open())
                return;
            for (int i = 0; i < kPerRound; ++i) {
                double ns = 0;
                if (pair.Time(ticks, data, ns))
                    bare.push_back(ns);
            }
            pair.Close();
        }).join();

        HeadlessView view;
        view.statusLimit = 4;
        MeasurementEngine e(view, nullptr, ticks);
        ProfileSettings p = BenchProfile();
        p.NoOfPUT_GET = kPerRound;
        UseProfile(e, p);
        e.Start();
        e.RunCounted();
        const clsHistoryMonitor& h = e.History();
        for (int i = 0; i < h.MaxIndex(); ++i)
            engine.push_back(h.ValueAt(i));
    }
    // Two status texts posted from another thread to this one while it waits
    // in its event loop, as the MQ thread posts them around the put and the
    // get. Between the points the posting thread gives the UI thread time to
    // fall asleep again, as a real point does.
    std::vector<double> posts;
    {
        QObject context;
        QEventLoop loop;
        int shown = 0;
        std::thread poster([&] {
            for (int i = 0; i < kPerRound; ++i) {
                std::this_thread::sleep_for(std::chrono::microseconds(20));
                const uint32_t start = ticks.Ticks();
                for (int k = 0; k < 2; ++k) {
                    QMetaObject::invokeMethod(
                        &context, [&shown] { ++shown; }, Qt::QueuedConnection);
                }
                posts.push_back(static_cast<double>(ticks.Ticks() - start));
            }
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        loop.exec();
        poster.join();
    }
    if (bare.size() < kPerRound || engine.size() < kPerRound) {
        std::fprintf(stderr, "bench_engine_overhead: the built-in queue manager did not serve\n");
        return 1;
    }
    const double b = Median(bare) / 1000, m = Median(engine) / 1000, s = Median(posts) / 1000;
    char text[640];
    std::snprintf(
        text, sizeof text,
        "100-byte point, median of %zu each (built-in queue manager, nanosecond tick)\n"
        "  bare MQPUT+MQGET         : %8.3f us (baseline)\n"
        "  MQPing timed section     : %8.3f us  ratio %.2f\n"
        "  difference               : %8.3f us\n"
        "  two status texts posted as events to a waiting UI thread: %8.3f us\n"
        "  (the cycle only queues its two texts, which costs less; difference within: %s)\n",
        engine.size(), b, m, m / b, m - b, s, (m - b) <= s ? "yes" : "NO");
    Report("bench_engine_overhead", text);
    return 0;
}
