/*
 * Lays out the memory blocks that cross the MQI by pointer, so the order and width of the fields
 * are the interface itself. Text fields are MQChars and identifiers MQBytes, both plain arrays
 * without constructors, which lets a factory zero a block with memset and return it by value. A
 * caller starts from the factory, sets the fields that differ and passes the block to an entry
 * point, which may write results back into it. The static_asserts stop the build when a changed
 * field shifts the layout.
 */
#pragma once

// The MQI structures, constants and entry-point types for 64-bit Linux, as
// KAVELIN uses them. Shared by the sessions (mq/) and the built-in queue
// manager (qmgr/), so this header depends on nothing but the C++ library.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

using MQLONG = int32_t;
using MQHCONN = int32_t;
using MQHOBJ = int32_t;
using MQBYTE = unsigned char;

// A fixed-width MQI text field: no terminator, blank-padded when set.
template <std::size_t N>
struct MQChars {
    char bytes[N];

    // Gives NULs, where set("") gives blanks; trimmed() reads both as empty, but equals() tells
    // them apart.
    void clear() { std::memset(bytes, 0, N); }
    void fill(char c) { std::memset(bytes, c, N); }
    // Cuts a longer value, pads a shorter one with blanks.
    void set(std::string_view value) {
        // With N = 4, "MD" becomes "MD" and two blanks, and "ABCDE" becomes "ABCD". No NUL follows
        // in either case, so bytes must not be read as a C string.
        const std::size_t n = value.size() < N ? value.size() : N;
        std::memcpy(bytes, value.data(), n);
        std::memset(bytes + n, ' ', N - n);
    }
    bool equals(std::string_view value) const {
        // The value must already be padded to N: an 8-byte Format equals MQFMT_STRING but not
        // "MQSTR". The size test comes first, as memcmp would otherwise read past the end of a
        // shorter value.
        return value.size() == N && std::memcmp(bytes, value.data(), N) == 0;
    }
    // The value without trailing blanks and NULs.
    std::string_view trimmed() const {
        std::size_t n = N;
        while (n > 0 && (bytes[n - 1] == ' ' || bytes[n - 1] == '\0'))
            --n;
        // Leading blanks go as well, though leading NULs stay. For a field of blanks n is already
        // 0, so the loop does not run and the view is empty.
        std::size_t b = 0;
        while (b < n && bytes[b] == ' ')
            ++b;
        // The view points into this field: it is valid only while the structure lives, and it
        // changes with the bytes.
        return std::string_view(bytes + b, n - b);
    }
};

template <std::size_t N>
struct MQBytes {
    MQBYTE bytes[N];

    // The MQI writes "no identifier" as all zeros, which is also how MQMD::Default leaves MsgId
    // and CorrelId.
    bool allZero() const {
        for (MQBYTE b : bytes)
            if (b != 0)
                return false;
        return true;
    }
    bool operator==(const MQBytes& other) const { return std::memcmp(bytes, other.bytes, N) == 0; }
};

using MQBYTE24 = MQBytes<24>;

namespace mqc {
// The completion code tells how far a call got, the reason code why. A warning can still deliver
// data: a get that ends with MQRC_TRUNCATED_MSG_ACCEPTED has filled the buffer with the part that
// fitted.
constexpr MQLONG MQCC_OK = 0;
constexpr MQLONG MQCC_WARNING = 1;
constexpr MQLONG MQCC_FAILED = 2;

// The handle values that stand for no connection and no object. Zero is not a substitute, since it
// can be a real handle.
constexpr MQHCONN MQHC_UNUSABLE_HCONN = -1;
constexpr MQHOBJ MQHO_UNUSABLE_HOBJ = -1;

// The open options are single bits to be joined with |, such as MQOO_INPUT_SHARED | MQOO_INQUIRE =
// 34. At most one of the three MQOO_INPUT_ values may be given.
constexpr MQLONG MQOO_INPUT_AS_Q_DEF = 1;
constexpr MQLONG MQOO_INPUT_SHARED = 2;
constexpr MQLONG MQOO_INPUT_EXCLUSIVE = 4;
constexpr MQLONG MQOO_BROWSE = 8;
constexpr MQLONG MQOO_OUTPUT = 16;
constexpr MQLONG MQOO_INQUIRE = 32;
constexpr MQLONG MQOO_SET = 64;

constexpr MQLONG MQPMO_NONE = 0;
// Being 0, this is no bit that & can find; a get waits exactly when MQGMO_WAIT is set.
constexpr MQLONG MQGMO_NO_WAIT = 0;
constexpr MQLONG MQGMO_WAIT = 1;
constexpr MQLONG MQGMO_ACCEPT_TRUNCATED_MSG = 64;
constexpr MQLONG MQGMO_CONVERT = 16384;
constexpr MQLONG MQWI_UNLIMITED = -1;

constexpr MQLONG MQPER_NOT_PERSISTENT = 0;
constexpr MQLONG MQPER_PERSISTENT = 1;
constexpr MQLONG MQPER_PERSISTENCE_AS_Q_DEF = 2;
constexpr MQLONG MQEI_UNLIMITED = -1;
constexpr MQLONG MQCCSI_Q_MGR = 0;
// The sum 2 + 32 + 512: reversed (little-endian) integers, packed decimals and IEEE floats, as on
// x86-64.
constexpr MQLONG MQENC_NATIVE = 546;
constexpr MQLONG MQMT_DATAGRAM = 8;
constexpr MQLONG MQPRI_PRIORITY_AS_Q_DEF = -1;
constexpr MQLONG MQCO_NONE = 0;
constexpr MQLONG MQOT_Q = 1;

constexpr MQLONG MQCNO_VERSION_2 = 2;
constexpr MQLONG MQCNO_NONE = 0;
constexpr MQLONG MQCD_VERSION_6 = 6;
constexpr MQLONG MQCHT_CLNTCONN = 6;
constexpr MQLONG MQXPT_TCP = 2;

// Both formats are written out to the full 8 characters, because MQChars::equals compares the
// whole width.
constexpr std::string_view MQFMT_STRING = "MQSTR   ";
constexpr std::string_view MQFMT_NONE = "        ";

// The numbers are fixed by the MQI and must not be changed. The AMQP side returns several of them
// too, through AmqpConditionReason and AmqpOutcomeReason, so that both transports report failures
// alike.
constexpr MQLONG MQRC_NONE = 0;
constexpr MQLONG MQRC_ALREADY_CONNECTED = 2002;
constexpr MQLONG MQRC_BUFFER_ERROR = 2004;
constexpr MQLONG MQRC_BUFFER_LENGTH_ERROR = 2005;
constexpr MQLONG MQRC_DATA_LENGTH_ERROR = 2010;
constexpr MQLONG MQRC_CONNECTION_BROKEN = 2009;
constexpr MQLONG MQRC_ENVIRONMENT_ERROR = 2012;
constexpr MQLONG MQRC_EXPIRY_ERROR = 2013;
constexpr MQLONG MQRC_HCONN_ERROR = 2018;
constexpr MQLONG MQRC_HOBJ_ERROR = 2019;
constexpr MQLONG MQRC_MD_ERROR = 2026;
constexpr MQLONG MQRC_MSG_TOO_BIG_FOR_Q = 2030;
constexpr MQLONG MQRC_MSG_TOO_BIG_FOR_Q_MGR = 2031;
constexpr MQLONG MQRC_NO_MSG_AVAILABLE = 2033;
constexpr MQLONG MQRC_NOT_AUTHORIZED = 2035;
constexpr MQLONG MQRC_NOT_OPEN_FOR_INPUT = 2037;
constexpr MQLONG MQRC_NOT_OPEN_FOR_OUTPUT = 2039;
constexpr MQLONG MQRC_OD_ERROR = 2044;
constexpr MQLONG MQRC_OPTION_NOT_VALID_FOR_TYPE = 2045;
constexpr MQLONG MQRC_OPTIONS_ERROR = 2046;
constexpr MQLONG MQRC_PERSISTENCE_ERROR = 2047;
constexpr MQLONG MQRC_PUT_INHIBITED = 2051;
constexpr MQLONG MQRC_Q_FULL = 2053;
constexpr MQLONG MQRC_Q_MGR_NAME_ERROR = 2058;
constexpr MQLONG MQRC_Q_MGR_NOT_AVAILABLE = 2059;
constexpr MQLONG MQRC_TRUNCATED_MSG_ACCEPTED = 2079;
constexpr MQLONG MQRC_TRUNCATED_MSG_FAILED = 2080;
constexpr MQLONG MQRC_UNKNOWN_OBJECT_NAME = 2085;
constexpr MQLONG MQRC_UNKNOWN_REMOTE_Q_MGR = 2087;
constexpr MQLONG MQRC_WAIT_INTERVAL_ERROR = 2090;
constexpr MQLONG MQRC_ANOTHER_Q_MGR_CONNECTED = 2103;
constexpr MQLONG MQRC_NOT_CONVERTED = 2119;
constexpr MQLONG MQRC_Q_MGR_QUIESCING = 2161;
constexpr MQLONG MQRC_Q_MGR_STOPPING = 2162;
constexpr MQLONG MQRC_PMO_ERROR = 2173;
constexpr MQLONG MQRC_GMO_ERROR = 2186;
constexpr MQLONG MQRC_UNEXPECTED_ERROR = 2195;
constexpr MQLONG MQRC_CONNECTION_QUIESCING = 2202;
constexpr MQLONG MQRC_CONNECTION_STOPPING = 2203;
constexpr MQLONG MQRC_CD_ERROR = 2277;
constexpr MQLONG MQRC_CLIENT_CONN_ERROR = 2278;
}  // namespace mqc

// Message descriptor, version 1.
struct MQMD {
    // The queue manager checks this mark and the version first and answers MQRC_MD_ERROR when they
    // are wrong.
    MQChars<4> StrucId;
    MQLONG Version;
    MQLONG Report;
    MQLONG MsgType;
    // In tenths of a second, so 30 seconds are 300; MQEI_UNLIMITED means that the message does not
    // expire.
    MQLONG Expiry;
    MQLONG Feedback;
    MQLONG Encoding;
    MQLONG CodedCharSetId;
    MQChars<8> Format;
    MQLONG Priority;
    MQLONG Persistence;
    // On a get, a non-zero MsgId or CorrelId selects the message, and both are overwritten with
    // those of the message returned. A descriptor used again must have them reset, or the next get
    // looks for the same message once more.
    MQBYTE24 MsgId;
    MQBYTE24 CorrelId;
    MQLONG BackoutCount;
    MQChars<48> ReplyToQ;
    MQChars<48> ReplyToQMgr;
    MQChars<12> UserIdentifier;
    MQBytes<32> AccountingToken;
    MQChars<32> ApplIdentityData;
    MQLONG PutApplType;
    MQChars<28> PutApplName;
    MQChars<8> PutDate;
    MQChars<8> PutTime;
    MQChars<4> ApplOriginData;

    static MQMD Default() {
        MQMD md;
        // Besides the numbers this leaves CodedCharSetId at 0, which is MQCCSI_Q_MGR, and text
        // fields such as ReplyToQ as NULs, which the MQI takes as empty.
        std::memset(&md, 0, sizeof md);
        md.StrucId.set("MD");
        md.Version = 1;
        md.MsgType = mqc::MQMT_DATAGRAM;
        md.Expiry = mqc::MQEI_UNLIMITED;
        md.Encoding = mqc::MQENC_NATIVE;
        md.Format.set(mqc::MQFMT_NONE);
        md.Priority = mqc::MQPRI_PRIORITY_AS_Q_DEF;
        md.Persistence = mqc::MQPER_PERSISTENCE_AS_Q_DEF;
        return md;
    }
};
// 324 is the plain sum of the fields: none needs more than 4-byte alignment, so there is no
// padding. MsgId, for example, follows eight 4-byte fields, the 8-byte Format and two more
// numbers: 32 + 8 + 8 = 48.
static_assert(sizeof(MQMD) == 324);
static_assert(offsetof(MQMD, Expiry) == 16);
static_assert(offsetof(MQMD, Encoding) == 24);
static_assert(offsetof(MQMD, CodedCharSetId) == 28);
static_assert(offsetof(MQMD, Format) == 32);
static_assert(offsetof(MQMD, Persistence) == 44);
static_assert(offsetof(MQMD, MsgId) == 48);
static_assert(offsetof(MQMD, CorrelId) == 72);
static_assert(offsetof(MQMD, ReplyToQ) == 100);
static_assert(offsetof(MQMD, PutApplType) == 272);
static_assert(offsetof(MQMD, PutDate) == 304);
static_assert(offsetof(MQMD, ApplOriginData) == 320);

// Object descriptor, version 1.
struct MQOD {
    MQChars<4> StrucId;
    MQLONG Version;
    MQLONG ObjectType;
    MQChars<48> ObjectName;
    // Left empty, it means the queue manager that the program is connected to.
    MQChars<48> ObjectQMgrName;
    MQChars<48> DynamicQName;
    MQChars<12> AlternateUserId;

    static MQOD Default() {
        MQOD od;
        std::memset(&od, 0, sizeof od);
        od.StrucId.set("OD");
        od.Version = 1;
        od.ObjectType = mqc::MQOT_Q;
        // Copied without padding, so the other 43 bytes stay NUL. The name matters only when a
        // model queue is opened; the queue manager then replaces the asterisk to make a unique
        // name.
        std::memcpy(od.DynamicQName.bytes, "AMQ.*", 5);
        return od;
    }
};
static_assert(sizeof(MQOD) == 168);
static_assert(offsetof(MQOD, ObjectName) == 12);
static_assert(offsetof(MQOD, ObjectQMgrName) == 60);
static_assert(offsetof(MQOD, DynamicQName) == 108);

// Put-message options, version 1.
struct MQPMO {
    MQChars<4> StrucId;
    MQLONG Version;
    MQLONG Options;
    MQLONG Timeout;
    MQLONG Context;
    MQLONG KnownDestCount;
    MQLONG UnknownDestCount;
    MQLONG InvalidDestCount;
    // Filled in by the queue manager on a put, like the name after it.
    MQChars<48> ResolvedQName;
    MQChars<48> ResolvedQMgrName;

    static MQPMO Default() {
        MQPMO pmo;
        std::memset(&pmo, 0, sizeof pmo);
        pmo.StrucId.set("PMO");
        pmo.Version = 1;
        pmo.Options = mqc::MQPMO_NONE;
        // The MQI's initial value for this reserved field, so the zero from memset must be
        // replaced.
        pmo.Timeout = -1;
        return pmo;
    }
};
static_assert(sizeof(MQPMO) == 128);
static_assert(offsetof(MQPMO, Options) == 8);
static_assert(offsetof(MQPMO, ResolvedQName) == 32);

// Get-message options, version 1 (no MatchOptions: MsgId and CorrelId both match).
struct MQGMO {
    MQChars<4> StrucId;
    MQLONG Version;
    MQLONG Options;
    // In milliseconds, and read only with MQGMO_WAIT in Options; MQWI_UNLIMITED waits without end.
    MQLONG WaitInterval;
    MQLONG Signal1;
    MQLONG Signal2;
    MQChars<48> ResolvedQName;

    static MQGMO Default() {
        MQGMO gmo;
        std::memset(&gmo, 0, sizeof gmo);
        gmo.StrucId.set("GMO");
        gmo.Version = 1;
        gmo.Options = mqc::MQGMO_NO_WAIT;
        return gmo;
    }
};
// Six 4-byte fields and one name of 48: 24 + 48 = 72.
static_assert(sizeof(MQGMO) == 72);
static_assert(offsetof(MQGMO, Options) == 8);
static_assert(offsetof(MQGMO, WaitInterval) == 12);
static_assert(offsetof(MQGMO, ResolvedQName) == 24);

// Connect options, version 2.
struct MQCNO {
    MQChars<4> StrucId;
    MQLONG Version;
    MQLONG Options;
    // The channel definition is given either by this distance from the start of the MQCNO or by
    // the pointer below, not by both.
    MQLONG ClientConnOffset;
    void* ClientConnPtr;

    static MQCNO Default() {
        MQCNO cno;
        std::memset(&cno, 0, sizeof cno);
        cno.StrucId.set("CNO");
        // At version 1 the two ClientConn fields are ignored; whoever fills one must raise the
        // version to 2, as MQCNOWithCD does.
        cno.Version = 1;
        cno.Options = mqc::MQCNO_NONE;
        return cno;
    }
};
static_assert(sizeof(MQCNO) == 24);
static_assert(offsetof(MQCNO, Version) == 4);
static_assert(offsetof(MQCNO, ClientConnOffset) == 12);
static_assert(offsetof(MQCNO, ClientConnPtr) == 16);

// Channel definition, version 6.
struct MQCD {
    // Unlike the other structures this one has no StrucId; it begins with the channel name, which
    // puts Version at offset 20.
    MQChars<20> ChannelName;
    MQLONG Version;
    MQLONG ChannelType;
    MQLONG TransportType;
    MQChars<64> Desc;
    MQChars<48> QMgrName;
    MQChars<48> XmitQName;
    MQChars<20> ShortConnectionName;
    MQChars<20> MCAName;
    MQChars<8> ModeName;
    MQChars<64> TpName;
    MQLONG BatchSize;
    MQLONG DiscInterval;
    MQLONG ShortRetryCount;
    MQLONG ShortRetryInterval;
    MQLONG LongRetryCount;
    MQLONG LongRetryInterval;
    MQChars<128> SecurityExit;
    MQChars<128> MsgExit;
    MQChars<128> SendExit;
    MQChars<128> ReceiveExit;
    MQLONG SeqNumberWrap;
    MQLONG MaxMsgLength;
    MQLONG PutAuthority;
    MQLONG DataConversion;
    MQChars<32> SecurityUserData;
    MQChars<32> MsgUserData;
    MQChars<32> SendUserData;
    MQChars<32> ReceiveUserData;
    MQChars<12> UserIdentifier;
    MQChars<12> Password;
    MQChars<12> MCAUserIdentifier;
    MQLONG MCAType;
    // For TCP the address is written as host(port).
    MQChars<264> ConnectionName;
    MQChars<12> RemoteUserIdentifier;
    MQChars<12> RemotePassword;
    MQChars<128> MsgRetryExit;
    MQChars<32> MsgRetryUserData;
    MQLONG MsgRetryCount;
    MQLONG MsgRetryInterval;
    MQLONG HeartbeatInterval;
    MQLONG BatchInterval;
    MQLONG NonPersistentMsgSpeed;
    MQLONG StrucLength;
    MQLONG ExitNameLength;
    MQLONG ExitDataLength;
    MQLONG MsgExitsDefined;
    MQLONG SendExitsDefined;
    MQLONG ReceiveExitsDefined;
    void* MsgExitPtr;
    void* MsgUserDataPtr;
    void* SendExitPtr;
    void* SendUserDataPtr;
    void* ReceiveExitPtr;
    void* ReceiveUserDataPtr;
    void* ClusterPtr;
    MQLONG ClustersDefined;
    MQLONG NetworkPriority;
    MQLONG LongMCAUserIdLength;
    MQLONG LongRemoteUserIdLength;
    void* LongMCAUserIdPtr;
    void* LongRemoteUserIdPtr;
    MQBytes<40> MCASecurityId;
    MQBytes<40> RemoteSecurityId;

    // The client-connection default in version 6.
    static MQCD ClientConnDefault() {
        MQCD cd;
        std::memset(&cd, 0, sizeof cd);
        cd.Version = mqc::MQCD_VERSION_6;
        cd.ChannelType = mqc::MQCHT_CLNTCONN;
        cd.TransportType = mqc::MQXPT_TCP;
        cd.BatchSize = 50;
        cd.DiscInterval = 6000;
        cd.ShortRetryCount = 10;
        cd.ShortRetryInterval = 60;
        cd.LongRetryCount = 999999999;
        cd.LongRetryInterval = 1200;
        cd.SeqNumberWrap = 999999999;
        // 4 MiB (4 * 1024 * 1024); a larger message needs a higher limit here and at the server's
        // end of the channel.
        cd.MaxMsgLength = 4194304;
        cd.PutAuthority = 1;
        cd.DataConversion = 0;
        cd.MCAType = 1;
        cd.MsgRetryCount = 10;
        cd.MsgRetryInterval = 1000;
        cd.HeartbeatInterval = 1;
        cd.BatchInterval = 0;
        cd.NonPersistentMsgSpeed = 2;
        // The three lengths describe this very layout: 1688 bytes in all, exit names of 128 and
        // exit data of 32, as in SecurityExit and SecurityUserData. They must change together with
        // the fields.
        cd.StrucLength = sizeof(MQCD);
        cd.ExitNameLength = 128;
        cd.ExitDataLength = 32;
        return cd;
    }
};
static_assert(sizeof(MQCD) == 1688);
static_assert(offsetof(MQCD, Version) == 20);
static_assert(offsetof(MQCD, ChannelType) == 24);
static_assert(offsetof(MQCD, TransportType) == 28);
static_assert(offsetof(MQCD, BatchSize) == 304);
static_assert(offsetof(MQCD, SeqNumberWrap) == 840);
static_assert(offsetof(MQCD, MaxMsgLength) == 844);
static_assert(offsetof(MQCD, MCAType) == 1020);
static_assert(offsetof(MQCD, ConnectionName) == 1024);
static_assert(offsetof(MQCD, MsgRetryCount) == 1472);
static_assert(offsetof(MQCD, HeartbeatInterval) == 1480);
static_assert(offsetof(MQCD, NonPersistentMsgSpeed) == 1488);
static_assert(offsetof(MQCD, StrucLength) == 1492);
// ReceiveExitsDefined ends at 1516, and a 64-bit pointer needs a multiple of 8, so the compiler
// puts 4 bytes of padding before this one.
static_assert(offsetof(MQCD, MsgExitPtr) == 1520);
static_assert(offsetof(MQCD, ClusterPtr) == 1568);
static_assert(offsetof(MQCD, LongMCAUserIdPtr) == 1592);
static_assert(offsetof(MQCD, MCASecurityId) == 1608);
static_assert(offsetof(MQCD, RemoteSecurityId) == 1648);

// MQCONNX options with the channel definition right behind them in one block.
struct MQCNOWithCD {
    // Must come first and stay in the same block as cd: the offset counts from here, so a copy of
    // cno alone would lead to foreign memory.
    MQCNO cno;
    MQCD cd;

    static MQCNOWithCD ClientDefault() {
        MQCNOWithCD block;
        block.cno = MQCNO::Default();
        block.cno.Version = mqc::MQCNO_VERSION_2;
        // An offset (24) stays right when the block is returned or copied by value; a pointer to
        // cd would still aim at the old block.
        block.cno.ClientConnOffset = offsetof(MQCNOWithCD, cd);
        block.cno.ClientConnPtr = nullptr;
        block.cd = MQCD::ClientConnDefault();
        return block;
    }
};
// 24 + 1688, so no padding lies between the two parts or behind them.
static_assert(sizeof(MQCNOWithCD) == 1712);
static_assert(offsetof(MQCNOWithCD, cd) == 24);

// Entry points, with the C calling convention of the MQI libraries.
extern "C" {
using MQCONN_t = void (*)(char* QMgrName, MQHCONN* Hconn, MQLONG* CompCode, MQLONG* Reason);
using MQCONNX_t = void (*)(char* QMgrName, MQCNO* ConnectOpts, MQHCONN* Hconn, MQLONG* CompCode,
                           MQLONG* Reason);
using MQOPEN_t = void (*)(MQHCONN Hconn, void* ObjDesc, MQLONG Options, MQHOBJ* Hobj,
                          MQLONG* CompCode, MQLONG* Reason);
using MQPUT_t = void (*)(MQHCONN Hconn, MQHOBJ Hobj, void* MsgDesc, void* PutMsgOpts,
                         MQLONG BufferLength, void* Buffer, MQLONG* CompCode, MQLONG* Reason);
using MQGET_t = void (*)(MQHCONN Hconn, MQHOBJ Hobj, void* MsgDesc, void* GetMsgOpts,
                         MQLONG BufferLength, void* Buffer, MQLONG* DataLength, MQLONG* CompCode,
                         MQLONG* Reason);
using MQCLOSE_t = void (*)(MQHCONN Hconn, MQHOBJ* Hobj, MQLONG Options, MQLONG* CompCode,
                           MQLONG* Reason);
using MQDISC_t = void (*)(MQHCONN* Hconn, MQLONG* CompCode, MQLONG* Reason);
}
