/*
 * Declares the queue calls with C linkage, so that their names are exported unmangled. A handle
 * from connecting or opening feeds the later calls, and each call reports through its CompCode and
 * Reason pointers.
 */
#pragma once

// The entry points that libkavelin-qm.so exports, with IBM's C signatures.

#include "mq/MQI.h"

extern "C" {
void MQCONN(char* QMgrName, MQHCONN* Hconn, MQLONG* CompCode, MQLONG* Reason);
void MQCONNX(char* QMgrName, MQCNO* ConnectOpts, MQHCONN* Hconn, MQLONG* CompCode, MQLONG* Reason);
void MQOPEN(MQHCONN Hconn, void* ObjDesc, MQLONG Options, MQHOBJ* Hobj, MQLONG* CompCode,
            MQLONG* Reason);
void MQPUT(MQHCONN Hconn, MQHOBJ Hobj, void* MsgDesc, void* PutMsgOpts, MQLONG BufferLength,
           void* Buffer, MQLONG* CompCode, MQLONG* Reason);
void MQGET(MQHCONN Hconn, MQHOBJ Hobj, void* MsgDesc, void* GetMsgOpts, MQLONG BufferLength,
           void* Buffer, MQLONG* DataLength, MQLONG* CompCode, MQLONG* Reason);
// Closing and disconnecting take the handle by pointer, unlike put and get, so they can change the
// caller's variable.
void MQCLOSE(MQHCONN Hconn, MQHOBJ* Hobj, MQLONG Options, MQLONG* CompCode, MQLONG* Reason);
void MQDISC(MQHCONN* Hconn, MQLONG* CompCode, MQLONG* Reason);
}
