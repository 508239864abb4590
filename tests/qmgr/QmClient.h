/*
 * Wraps the MQI calls so that a test can make one in a single line and check the completion and
 * reason codes returned by value. Conn yields the connection handle that Open needs, and Open the
 * object handle for Put and Get. Disc ends the connection and drops its result codes.
 */
#pragma once

// Small helpers over the built-in queue manager's MQI for the tests.

#include <string>

#include "mq/MQI.h"
#include "qmgr/kavelin_qm.h"

struct QmResult {
    MQLONG compCode = -1;
    MQLONG reason = -1;
};

inline QmResult Conn(const std::string& name, MQHCONN& h) {
    // Holds 48 characters and a terminator; a longer name is cut.
    char buf[49] = {};
    name.copy(buf, 48);
    QmResult r;
    MQCONN(buf, &h, &r.compCode, &r.reason);
    return r;
}

inline QmResult Open(MQHCONN h, const std::string& queue, MQLONG options, MQHOBJ& o) {
    MQOD od = MQOD::Default();
    od.ObjectName.set(queue);
    QmResult r;
    MQOPEN(h, &od, options, &o, &r.compCode, &r.reason);
    return r;
}

// The descriptor is the caller's, so the message identifier assigned by the put can be read from
// it afterwards.
inline QmResult Put(MQHCONN h, MQHOBJ o, const std::string& data, MQMD& md) {
    MQPMO pmo = MQPMO::Default();
    QmResult r;
    MQPUT(h, o, &md, &pmo, static_cast<MQLONG>(data.size()), const_cast<char*>(data.data()),
          &r.compCode, &r.reason);
    return r;
}

inline QmResult Put(MQHCONN h, MQHOBJ o, const std::string& data) {
    MQMD md = MQMD::Default();
    md.Format.set(mqc::MQFMT_STRING);
    return Put(h, o, data, md);
}

struct GetOutcome : QmResult {
    MQLONG dataLength = -1;
    std::string data;
    MQMD md;
};

// md carries the selection (MsgId, CorrelId, CodedCharSetId) in.
inline GetOutcome Get(MQHCONN h, MQHOBJ o, MQLONG bufferLength, MQMD md, MQLONG options = 0,
                      MQLONG waitMs = 0) {
    MQGMO gmo = MQGMO::Default();
    gmo.Options = options;
    gmo.WaitInterval = waitMs;
    GetOutcome g;
    std::string buffer(static_cast<std::size_t>(bufferLength), '\0');
    // A preset no test expects, so a reported 0 must come from the call.
    g.dataLength = 99;
    MQGET(h, o, &md, &gmo, bufferLength, buffer.data(), &g.dataLength, &g.compCode, &g.reason);
    // A 10-byte message read into 4 bytes keeps dataLength 10 but gives 4 bytes of data.
    if (g.dataLength >= 0)
        buffer.resize(std::min<std::size_t>(buffer.size(), static_cast<std::size_t>(g.dataLength)));
    g.data = buffer;
    g.md = md;
    return g;
}

inline GetOutcome GetAny(MQHCONN h, MQHOBJ o, MQLONG bufferLength, MQLONG options = 0,
                         MQLONG waitMs = 0) {
    return Get(h, o, bufferLength, MQMD::Default(), options, waitMs);
}

inline void Disc(MQHCONN& h) {
    MQLONG cc, rc;
    MQDISC(&h, &cc, &rc);
}
