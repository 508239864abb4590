// A client library whose MQCONN calls its own MQCONNX through the dynamic
// linker, as IBM's does. Its MQCONNX hands out the connection handle 4242,
// which no other library gives.

#include "mq/MQI.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

FAKE_EXPORT __attribute__((noinline)) void MQCONNX(char*, MQCNO*, MQHCONN* Hconn,
                                                   MQLONG* CompCode, MQLONG* Reason) {
    *Hconn = 4242;
    *CompCode = 0;
    *Reason = 0;
}

FAKE_EXPORT void MQCONN(char* QMgrName, MQHCONN* Hconn, MQLONG* CompCode, MQLONG* Reason) {
    MQCONNX(QMgrName, nullptr, Hconn, CompCode, Reason);
}

FAKE_EXPORT void MQOPEN(MQHCONN, void*, MQLONG, MQHOBJ*, MQLONG* CompCode, MQLONG* Reason) {
    *CompCode = 2;
    *Reason = 2085;
}
FAKE_EXPORT void MQPUT(MQHCONN, MQHOBJ, void*, void*, MQLONG, void*, MQLONG* CompCode,
                       MQLONG* Reason) {
    *CompCode = 2;
    *Reason = 2019;
}
FAKE_EXPORT void MQGET(MQHCONN, MQHOBJ, void*, void*, MQLONG, void*, MQLONG*, MQLONG* CompCode,
                       MQLONG* Reason) {
    *CompCode = 2;
    *Reason = 2019;
}
FAKE_EXPORT void MQCLOSE(MQHCONN, MQHOBJ*, MQLONG, MQLONG* CompCode, MQLONG* Reason) {
    *CompCode = 0;
    *Reason = 0;
}
FAKE_EXPORT void MQDISC(MQHCONN*, MQLONG* CompCode, MQLONG* Reason) {
    *CompCode = 0;
    *Reason = 0;
}
