// The MQI verbs of the built-in queue manager, with IBM's C signatures, so
// that the sessions bind them by name exactly as they bind IBM's libraries.

#include "mq/MQI.h"
#include "qmgr/QmRegistry.h"
#include "qmgr/kavelin_qm.h"

// C linkage keeps the names unmangled, so that a lookup by plain name finds them; default
// visibility exports them even from a build that hides its symbols.
#define KAVELIN_QM_EXPORT extern "C" __attribute__((visibility("default")))

KAVELIN_QM_EXPORT void MQCONN(char* QMgrName, MQHCONN* Hconn, MQLONG* CompCode, MQLONG* Reason) {
    QmRegistry::Instance().Conn(QMgrName, Hconn, CompCode, Reason);
}

KAVELIN_QM_EXPORT void MQCONNX(char* QMgrName, MQCNO* ConnectOpts, MQHCONN* Hconn, MQLONG* CompCode,
                               MQLONG* Reason) {
    // The channel definition, when there is one, is checked for form only:
    // this queue manager lives in the process and is reached without a channel.
    if (ConnectOpts && ConnectOpts->Version >= mqc::MQCNO_VERSION_2) {
        // Offset and pointer are two ways to give the same channel definition, so a caller that
        // sets both is refused. The two fields are read only from version 2 on, because a version
        // 1 structure ends before them.
        if (ConnectOpts->ClientConnOffset != 0 && ConnectOpts->ClientConnPtr != nullptr) {
            // This path answers without the registry, so it has to test each output pointer
            // itself.
            if (Hconn)
                *Hconn = mqc::MQHC_UNUSABLE_HCONN;
            if (CompCode)
                *CompCode = mqc::MQCC_FAILED;
            if (Reason)
                *Reason = mqc::MQRC_CLIENT_CONN_ERROR;
            return;
        }
        // At most one of the two is set by now. The offset counts bytes from the start of the
        // MQCNO itself, hence the char cast before the addition; with neither set, cd stays null
        // and the check below is passed over.
        const MQCD* cd =
            ConnectOpts->ClientConnPtr ? static_cast<const MQCD*>(ConnectOpts->ClientConnPtr)
            : ConnectOpts->ClientConnOffset
                ? reinterpret_cast<const MQCD*>(reinterpret_cast<const char*>(ConnectOpts) +
                                                ConnectOpts->ClientConnOffset)
                : nullptr;
        if (cd && cd->ChannelType != mqc::MQCHT_CLNTCONN) {
            if (Hconn)
                *Hconn = mqc::MQHC_UNUSABLE_HCONN;
            if (CompCode)
                *CompCode = mqc::MQCC_FAILED;
            if (Reason)
                *Reason = mqc::MQRC_CD_ERROR;
            return;
        }
    }
    // Null options, a version 1 structure and an accepted channel definition all end here, with
    // the same result as MQCONN.
    QmRegistry::Instance().Conn(QMgrName, Hconn, CompCode, Reason);
}

KAVELIN_QM_EXPORT void MQOPEN(MQHCONN Hconn, void* ObjDesc, MQLONG Options, MQHOBJ* Hobj,
                              MQLONG* CompCode, MQLONG* Reason) {
    // The cast checks nothing; Open tests the pointer, StrucId and Version before it uses the
    // rest.
    QmRegistry::Instance().Open(Hconn, static_cast<MQOD*>(ObjDesc), Options, Hobj, CompCode,
                                Reason);
}

KAVELIN_QM_EXPORT void MQPUT(MQHCONN Hconn, MQHOBJ Hobj, void* MsgDesc, void* PutMsgOpts,
                             MQLONG BufferLength, void* Buffer, MQLONG* CompCode, MQLONG* Reason) {
    QmRegistry::Instance().Put(Hconn, Hobj, static_cast<MQMD*>(MsgDesc),
                               static_cast<MQPMO*>(PutMsgOpts), BufferLength, Buffer, CompCode,
                               Reason);
}

KAVELIN_QM_EXPORT void MQGET(MQHCONN Hconn, MQHOBJ Hobj, void* MsgDesc, void* GetMsgOpts,
                             MQLONG BufferLength, void* Buffer, MQLONG* DataLength,
                             MQLONG* CompCode, MQLONG* Reason) {
    QmRegistry::Instance().Get(Hconn, Hobj, static_cast<MQMD*>(MsgDesc),
                               static_cast<MQGMO*>(GetMsgOpts), BufferLength, Buffer, DataLength,
                               CompCode, Reason);
}

KAVELIN_QM_EXPORT void MQCLOSE(MQHCONN Hconn, MQHOBJ* Hobj, MQLONG Options, MQLONG* CompCode,
                               MQLONG* Reason) {
    // Hobj goes on as a pointer because a successful Close overwrites the caller's handle.
    QmRegistry::Instance().Close(Hconn, Hobj, Options, CompCode, Reason);
}

KAVELIN_QM_EXPORT void MQDISC(MQHCONN* Hconn, MQLONG* CompCode, MQLONG* Reason) {
    QmRegistry::Instance().Disc(Hconn, CompCode, Reason);
}
