// Round trip of a 100-byte put plus get: through clsMQ against the same two
// MQI calls made directly on the built-in queue manager, in one run.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchSampling.h"
#include "mq/MQI.h"
#include "mq/MQLibrary.h"
#include "mq/clsMQ.h"

namespace {

using kavelin::bench::Median;
using kavelin::bench::Sample;

constexpr const char* kQueue = "SYSTEM.DEFAULT.LOCAL.QUEUE";
constexpr int kRounds = 7;
constexpr int kPerRound = 3000;

// One connection and two handles on the same queue, kept open for a whole round so that DirectPair
// times only the put and the get. OpenDirect fills it and CloseDirect releases it.
struct Direct {
    MQLibrary::EntryPoints api;
    MQHCONN hconn = 0;
    MQHOBJ out = 0;
    MQHOBJ in = 0;
};

bool OpenDirect(Direct& d) {
    const std::string path = MQLibrary::BuiltInFolder() + "/libkavelin-qm.so";
    // RTLD_NOW binds the library's symbols here, so an unresolved one fails the load instead of
    // costing time or failing inside a timed call. The handle is never closed, so the entry points
    // stay valid after this function returns.
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (!h) {
        std::fprintf(stderr, "bench_mq: %s\n", dlerror());
        return false;
    }
    d.api.MQCONN = reinterpret_cast<MQCONN_t>(dlsym(h, "MQCONN"));
    d.api.MQOPEN = reinterpret_cast<MQOPEN_t>(dlsym(h, "MQOPEN"));
    d.api.MQPUT = reinterpret_cast<MQPUT_t>(dlsym(h, "MQPUT"));
    d.api.MQGET = reinterpret_cast<MQGET_t>(dlsym(h, "MQGET"));
    d.api.MQCLOSE = reinterpret_cast<MQCLOSE_t>(dlsym(h, "MQCLOSE"));
    d.api.MQDISC = reinterpret_cast<MQDISC_t>(dlsym(h, "MQDISC"));
    char name[49] = {};
    MQLONG cc = 0, rc = 0;
    d.api.MQCONN(name, &d.hconn, &cc, &rc);
    // Testing the reason code rather than the completion code also refuses a call that ended with
    // a mere warning.
    if (rc != 0)
        return false;
    // hobj points into d, so the first turn fills d.out and the second d.in. The spelled-out
    // std::pair gives the braced list its element type.
    for (auto [hobj, options] :
         {std::pair{&d.out, mqc::MQOO_OUTPUT}, {&d.in, mqc::MQOO_INPUT_SHARED}}) {
        // MQOPEN may write to the descriptor, so each open starts from a fresh one.
        MQOD od = MQOD::Default();
        od.ObjectName.set(kQueue);
        d.api.MQOPEN(d.hconn, &od, options, hobj, &cc, &rc);
        if (rc != 0)
            return false;
    }
    return true;
}

// Both object handles belong to the connection, so they are closed before MQDISC ends it. Codes
// are ignored because the round's samples are already taken.
void CloseDirect(Direct& d) {
    MQLONG cc = 0, rc = 0;
    d.api.MQCLOSE(d.hconn, &d.out, mqc::MQCO_NONE, &cc, &rc);
    d.api.MQCLOSE(d.hconn, &d.in, mqc::MQCO_NONE, &cc, &rc);
    d.api.MQDISC(&d.hconn, &cc, &rc);
}

// The pair exactly as a session with the facade's settings below makes it:
// fresh structures, not persistent, no expiry, get by MsgId without waiting.
bool DirectPair(Direct& d, const std::string& data, std::string& buffer) {
    MQMD md = MQMD::Default();
    md.Format.set(mqc::MQFMT_STRING);
    md.Persistence = mqc::MQPER_NOT_PERSISTENT;
    md.Expiry = mqc::MQEI_UNLIMITED;
    MQPMO pmo = MQPMO::Default();
    MQLONG cc = 0, rc = 0;
    d.api.MQPUT(d.hconn, d.out, &md, &pmo, static_cast<MQLONG>(data.size()),
                const_cast<char*>(data.data()), &cc, &rc);
    if (rc != 0)
        return false;
    MQMD gmd = MQMD::Default();
    // MQPUT has stored the message's identifier in md. Asking for it returns the message just put,
    // even when others lie on the queue.
    gmd.MsgId = md.MsgId;
    gmd.CodedCharSetId = mqc::MQCCSI_Q_MGR;
    gmd.Encoding = mqc::MQENC_NATIVE;
    MQGMO gmo = MQGMO::Default();
    gmo.Options = mqc::MQGMO_CONVERT;
    MQLONG length = 0;
    // Sized to the text that was put, so the 100 bytes fit; the string's memory is reused from one
    // pair to the next.
    buffer.resize(data.size());
    d.api.MQGET(d.hconn, d.in, &gmd, &gmo, static_cast<MQLONG>(buffer.size()), buffer.data(),
                &length, &cc, &rc);
    return rc == 0;
}

bool FacadePair(clsMQ& mq, const std::string& data, std::string& buffer) {
    if (mq.PutMsg(data) != 0)
        return false;
    // Back to data.size() blanks, so neither the length nor the text left by an earlier get
    // carries over.
    buffer.assign(data.size(), ' ');
    return mq.GetMsg(buffer) == 0;
}

// Send and reply queue are the same, so the get finds what the put wrote. Between the two clsMQ
// variants only keep differs.
void Facade(clsMQ& mq, bool keep) {
    mq.setConnectiontype(1);
    mq.setQueueManager(QString());
    mq.setQueue(QString::fromLatin1(kQueue));
    mq.setReplyQueue(QString::fromLatin1(kQueue));
    mq.setWaitInterval(0);
    mq.setExpiryInterval(0);
    mq.setPersistent(0);
    mq.setKeepConnection(keep);
}

}  // namespace

int main() {
    const std::string data(100, 'K');
    std::string buffer;
    std::vector<double> direct, keep, reconnect;

    // Rounds alternate so that drift of the machine hits every variant alike.
    for (int round = 0; round < kRounds; ++round) {
        Direct d;
        if (!OpenDirect(d))
            return 1;
        if (!Sample(direct, kPerRound, [&] { return DirectPair(d, data, buffer); }))
            return 1;
        CloseDirect(d);  // a thread holds one connection at a time

        // Destroyed at the end of each round, before the next OpenDirect connects again.
        clsMQ mq;
        Facade(mq, true);
        if (!Sample(keep, kPerRound, [&] { return FacadePair(mq, data, buffer); }))
            return 1;
        Facade(mq, false);  // a new session, connecting for every put and get
        // A third of the count, 1000 per round, because each of these samples also pays for
        // connecting.
        if (!Sample(reconnect, kPerRound / 3, [&] { return FacadePair(mq, data, buffer); }))
            return 1;
    }

    // Each ratio divides by the direct median: with 10 us direct, 10.8 us kept and 150 us
    // reconnecting, they are 1.08 and 15, and both targets are met.
    const double base = Median(direct);
    const double keepRatio = Median(keep) / base;
    const double reconnectRatio = Median(reconnect) / base;
    char report[1024];
    std::snprintf(report, sizeof report,
                  "100-byte put+get, median of %zu round trips each (built-in queue manager)\n"
                  "  direct MQPUT+MQGET            : %8.3f us (baseline)\n"
                  "  clsMQ, KeepConnection True    : %8.3f us  ratio %.3f (target <= 1.10: %s)\n"
                  "  clsMQ, KeepConnection False   : %8.3f us  ratio %.2f (target < 20: %s)\n",
                  direct.size(), base, Median(keep), keepRatio,
                  keepRatio <= 1.10 ? "met" : "MISSED", Median(reconnect), reconnectRatio,
                  reconnectRatio < 20 ? "met" : "MISSED");
    std::fputs(report, stdout);
    // An unset or empty variable skips the file; otherwise it gets the same text as stdout,
    // replacing an earlier report.
    if (const char* dir = std::getenv("KAVELIN_BENCH_DIR"); dir && *dir)
        std::ofstream(std::string(dir) + "/bench_mq.txt") << report;
    // A missed target gives the same exit status as a failed call, so a script can test for 0
    // alone.
    return keepRatio <= 1.10 && reconnectRatio < 20 ? 0 : 1;
}
