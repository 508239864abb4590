// A recording stand-in for IBM's MQI libraries, loaded under their names
// through LD_LIBRARY_PATH by the tests that need to see the exact structures.

#include <cstring>

#include "mq/MQI.h"
#include "tests/mq/fake/FakeState.h"

// Exports the MQI verbs as C functions that log their arguments in one shared FakeState and then
// answer from a script or with a default. A test reaches that state through FakeMQ_State, queues
// outcomes per verb before it runs the code under test, and reads the log afterwards. Puts and
// gets meet in the messages map, keyed by message identifier, so an unscripted put can be fetched
// back. MQCLOSE alone ignores the script. The state has no lock, so calls must come from one
// thread at a time.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

FakeState& State() {
    // Allocated once and never deleted, so calls made from static destructors at exit still find
    // it.
    static FakeState* state = new FakeState();
    return *state;
}

std::vector<unsigned char> Bytes(const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    return p ? std::vector<unsigned char>(b, b + n) : std::vector<unsigned char>();
}

// Takes one queued answer per call. With nothing queued, out stays untouched, so the caller's
// preset default stands.
bool Scripted(const char* verb, FakeOutcome& out) {
    auto it = State().script.find(verb);
    if (it == State().script.end() || it->second.empty())
        return false;
    out = it->second.front();
    it->second.pop_front();
    return true;
}

void RecordName(FakeCall& call, const char* name) {
    const std::size_t n = strnlen(name, 48);
    call.qmgrName.assign(name, n);
    // The length is tested first, so name[48] is never read; a name of 48 characters counts as not
    // terminated.
    call.qmgrNameTerminated = n < 48 && name[n] == '\0';
}

void Connect(FakeCall& call, MQHCONN* Hconn, MQLONG* CompCode, MQLONG* Reason) {
    // A script entry replaces all three values: one that leaves handle at 0 hands out 0, not 77.
    FakeOutcome o{0, 0, 77};
    Scripted(call.verb.c_str(), o);
    *Hconn = o.handle;
    *CompCode = o.compCode;
    *Reason = o.reason;
    State().calls.push_back(std::move(call));
}

}  // namespace

FAKE_EXPORT FakeState* FakeMQ_State() {
    return &State();
}

FAKE_EXPORT void MQCONN(char* QMgrName, MQHCONN* Hconn, MQLONG* CompCode, MQLONG* Reason) {
    FakeCall call;
    call.verb = "MQCONN";
    RecordName(call, QMgrName);
    Connect(call, Hconn, CompCode, Reason);
}

FAKE_EXPORT void MQCONNX(char* QMgrName, MQCNO* ConnectOpts, MQHCONN* Hconn, MQLONG* CompCode,
                         MQLONG* Reason) {
    FakeCall call;
    call.verb = "MQCONNX";
    RecordName(call, QMgrName);
    // Reads the full size of MQCNOWithCD, so a non-null pointer must lead to a block with the
    // channel definition behind it.
    call.first = Bytes(ConnectOpts, sizeof(MQCNOWithCD));
    Connect(call, Hconn, CompCode, Reason);
}

FAKE_EXPORT void MQOPEN(MQHCONN Hconn, void* ObjDesc, MQLONG Options, MQHOBJ* Hobj,
                        MQLONG* CompCode, MQLONG* Reason) {
    FakeCall call;
    call.verb = "MQOPEN";
    call.hconn = Hconn;
    call.options = Options;
    call.first = Bytes(ObjDesc, sizeof(MQOD));
    // Counts the calls logged before this one: after a single MQCONN the first open gets 11, the
    // second 12.
    FakeOutcome o{0, 0, 10 + static_cast<int32_t>(State().calls.size())};
    Scripted("MQOPEN", o);
    *Hobj = o.handle;
    *CompCode = o.compCode;
    *Reason = o.reason;
    State().calls.push_back(std::move(call));
}

FAKE_EXPORT void MQPUT(MQHCONN Hconn, MQHOBJ Hobj, void* MsgDesc, void* PutMsgOpts,
                       MQLONG BufferLength, void* Buffer, MQLONG* CompCode, MQLONG* Reason) {
    FakeCall call;
    call.verb = "MQPUT";
    call.hconn = Hconn;
    call.hobj = Hobj;
    call.first = Bytes(MsgDesc, sizeof(MQMD));
    call.second = Bytes(PutMsgOpts, sizeof(MQPMO));
    call.bufferLength = BufferLength;
    call.data.assign(static_cast<const char*>(Buffer), static_cast<std::size_t>(BufferLength));
    auto* md = static_cast<MQMD*>(MsgDesc);
    char id[25];
    // Nine letters and fifteen digits fill the 24 bytes; the 25th holds the NUL.
    std::snprintf(id, sizeof id, "FAKEMSGID%015d", ++State().counter);
    // Written after the descriptor was copied, so the log keeps what the caller passed in.
    std::memcpy(md->MsgId.bytes, id, 24);
    FakeOutcome o;
    // Any scripted outcome, even a success, keeps the message out of the map.
    if (!Scripted("MQPUT", o))
        State().messages[std::string(id, 24)] = call.data;
    *CompCode = o.compCode;
    *Reason = o.reason;
    State().calls.push_back(std::move(call));
}

FAKE_EXPORT void MQGET(MQHCONN Hconn, MQHOBJ Hobj, void* MsgDesc, void* GetMsgOpts,
                       MQLONG BufferLength, void* Buffer, MQLONG* DataLength, MQLONG* CompCode,
                       MQLONG* Reason) {
    FakeCall call;
    call.verb = "MQGET";
    call.hconn = Hconn;
    call.hobj = Hobj;
    call.first = Bytes(MsgDesc, sizeof(MQMD));
    call.second = Bytes(GetMsgOpts, sizeof(MQGMO));
    call.bufferLength = BufferLength;
    // Logged before the answer is chosen, so the early returns below leave a record too.
    State().calls.push_back(call);
    FakeOutcome o;
    if (Scripted("MQGET", o)) {
        *CompCode = o.compCode;
        *Reason = o.reason;
        return;
    }
    const auto* md = static_cast<const MQMD*>(MsgDesc);
    auto it =
        State().messages.find(std::string(reinterpret_cast<const char*>(md->MsgId.bytes), 24));
    if (it == State().messages.end()) {
        *CompCode = mqc::MQCC_FAILED;
        *Reason = mqc::MQRC_NO_MSG_AVAILABLE;
        return;
    }
    const auto size = static_cast<MQLONG>(it->second.size());
    std::memcpy(Buffer, it->second.data(), static_cast<std::size_t>(std::min(size, BufferLength)));
    *DataLength = size;
    // The caller has the first BufferLength bytes and the full length by now; the message stays
    // for another get.
    if (size > BufferLength) {
        *CompCode = mqc::MQCC_WARNING;
        *Reason = mqc::MQRC_TRUNCATED_MSG_FAILED;
        return;
    }
    State().messages.erase(it);
    *CompCode = mqc::MQCC_OK;
    *Reason = mqc::MQRC_NONE;
}

FAKE_EXPORT void MQCLOSE(MQHCONN Hconn, MQHOBJ* Hobj, MQLONG Options, MQLONG* CompCode,
                         MQLONG* Reason) {
    FakeCall call;
    call.verb = "MQCLOSE";
    call.hconn = Hconn;
    // Copied before the caller's handle is overwritten below.
    call.hobj = *Hobj;
    call.options = Options;
    State().calls.push_back(call);
    *Hobj = mqc::MQHO_UNUSABLE_HOBJ;
    *CompCode = mqc::MQCC_OK;
    *Reason = mqc::MQRC_NONE;
}

#ifndef FAKE_WITHOUT_MQDISC
FAKE_EXPORT void MQDISC(MQHCONN* Hconn, MQLONG* CompCode, MQLONG* Reason) {
    FakeCall call;
    call.verb = "MQDISC";
    call.hconn = *Hconn;
    State().calls.push_back(call);
    FakeOutcome o;
    // The scripted handle is not used; the caller's becomes unusable even when failure is
    // reported.
    Scripted("MQDISC", o);
    *Hconn = mqc::MQHC_UNUSABLE_HCONN;
    *CompCode = o.compCode;
    *Reason = o.reason;
}
#endif
