// What MQPing's timed section holds beyond the put and the get, on the
// built-in queue manager: the section against the bare MQPUT+MQGET pair with
// the same message options, both measured in this run. Target: the section
// at most 1.25 times the pair.
//
// The engine's response time is end tick minus start tick, modulo 2^32. Fed
// with a tick source that counts nanoseconds instead of milliseconds (it
// wraps every 4.3 s, far above one point), the very same code path reports
// nanoseconds, so the figures can be compared finely. What the section adds
// are the two status texts it queues and the session facade.
#include <chrono>
#include <string>
#include <thread>

#include <QCoreApplication>

#include "core_BenchSupport.h"
#include "engine/HeadlessView.h"
#include "engine/ITickSource.h"
#include "engine/clsHistoryMonitor.h"

namespace {

constexpr int kRounds = 7;
constexpr int kPerRound = 3000;
constexpr double kTarget = 1.25;

// One clock reading per stamp, as the program's tick source takes: the
// section then holds no more readings than the bare pair's.
class NanosecondTicks : public ITickSource {
  public:
    uint32_t Ticks() override { return static_cast<uint32_t>(Now()); }
    void Stamp(uint32_t& ticks, int64_t& nanoseconds) override {
        nanoseconds = Now();
        ticks = static_cast<uint32_t>(nanoseconds);
    }

  private:
    static int64_t Now() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ScratchHome home;
    NanosecondTicks ticks;
    const ProfileSettings profile = BenchProfile();
    std::vector<double> bare, engine;
    std::string data(static_cast<size_t>(profile.MessageDataSize), 'K');

    // Rounds alternate, so that drift of the machine hits both sides alike.
    for (int round = 0; round < kRounds; ++round) {
        // The bare pair runs on a thread of its own too, like the engine's.
        std::thread([&] {
            BarePair pair(OptionsOf(profile));
            if (!pair.Open())
                return;
            for (int i = 0; i < kPerRound; ++i) {
                const uint32_t start = ticks.Ticks();
                if (pair.Pair(data))
                    bare.push_back(static_cast<double>(ticks.Ticks() - start));
            }
            pair.Close();
        }).join();

        HeadlessView view;
        MeasurementEngine e(view, nullptr, ticks);
        ProfileSettings p = profile;
        p.NoOfPUT_GET = kPerRound;
        UseProfile(e, p);
        e.Start();
        e.RunCounted();
        const clsHistoryMonitor& h = e.History();
        for (int i = 0; i < h.MaxIndex(); ++i)
            engine.push_back(h.ValueAt(i));
    }
    if (bare.size() < kPerRound || engine.size() < kPerRound) {
        std::fprintf(stderr, "bench_engine_overhead: the built-in queue manager did not serve\n");
        return 1;
    }
    const double b = Median(bare) / 1000, m = Median(engine) / 1000;
    const double ratio = m / b;
    char text[640];
    std::snprintf(text, sizeof text,
                  "%d-byte point, median of %zu each (built-in queue manager, nanosecond tick,\n"
                  "both with the profile's options: wait %d s, expiry %d s, not persistent)\n"
                  "  bare MQPUT+MQGET         : %8.3f us (baseline)\n"
                  "  MQPing timed section     : %8.3f us  ratio %.2f (target <= %.2f: %s)\n"
                  "  difference               : %8.3f us\n",
                  profile.MessageDataSize, engine.size(), profile.WaitInterval,
                  profile.ExpiryInterval, b, m, ratio, kTarget, ratio <= kTarget ? "met" : "MISSED",
                  m - b);
    Report("bench_engine_overhead", text);
    return ratio <= kTarget ? 0 : 1;
}
