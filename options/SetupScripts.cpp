#include "options/SetupScripts.h"

#include <arpa/inet.h>
#include <tuple>

#include <QStringList>

#include "settings/ForeignText.h"

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The inner quotes are doubled before the outer ones are added, so A'B becomes 'A''B'.
QString Quoted(const QString& text) {
    QString escaped = text;
    escaped.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

// "DEFINE  " and the object, then one attribute per line, each line but the
// last continued with " +".
QString Define(const QStringList& lines) {
    return QStringLiteral("DEFINE  ") + lines.join(QStringLiteral(" +") + kCrLf + QString(4, ' ')) +
           kCrLf;
}

QString Script(const QStringList& commands) {
    // Each command already ends with CR LF, so one more between two of them gives the empty line.
    return commands.join(kCrLf);
}

// Prefix "R" and name "QM1" give 'RQM1.KAVELIN'. Without a prefix the result, 'QM1.KAVELIN', is
// the name of the transmission queue towards QM1.
QString Kavelin(const QString& prefix, const QString& name) {
    return Quoted(prefix + name + QStringLiteral(".KAVELIN"));
}

// From QM1 to QM2 this gives 'KVLN.QM1.QM2'. The fixed parts take 6 characters, so two default
// short names of 7 make 20, the longest channel name MQ accepts.
QString Channel(const QString& from, const QString& to) {
    return Quoted(QStringLiteral("KVLN.") + from + QLatin1Char('.') + to);
}

// The remoteName argument arrives already quoted; the other two are plain names and are quoted
// here.
QString RemoteQueue(const QString& target, const QString& remoteName, const QString& queueManager) {
    return Define({QStringLiteral("QREMOTE(%1)").arg(Kavelin(QStringLiteral("R"), target)),
                   QStringLiteral("RNAME(%1)").arg(remoteName),
                   QStringLiteral("RQMNAME(%1)").arg(Quoted(queueManager)),
                   QStringLiteral("XMITQ(%1)").arg(Kavelin(QString(), queueManager)),
                   QStringLiteral("REPLACE"), QStringLiteral("DESCR('Remote Queue for KAVELIN')")});
}

// The channel name arrives quoted. XMITQ must name the queue that TransmissionQueue defines for
// the same queue manager, because the channel takes its messages from there. Host "mq1" gives
// CONNAME('mq1(1414)').
QString SenderChannel(const QString& name, const QString& xmitQueueManager, const QString& host) {
    return Define({QStringLiteral("CHANNEL(%1)").arg(name), QStringLiteral("CHLTYPE(SDR)"),
                   QStringLiteral("TRPTYPE(TCP)"), QStringLiteral("NPMSPEED(NORMAL)"),
                   QStringLiteral("XMITQ(%1)").arg(Kavelin(QString(), xmitQueueManager)),
                   QStringLiteral("SEQWRAP(999999)"),
                   QStringLiteral("CONNAME(%1)").arg(Quoted(host + QStringLiteral("(1414)"))),
                   QStringLiteral("REPLACE"), QStringLiteral("DESCR('Channel for KAVELIN')")});
}

// A receiver names neither host nor transmission queue, since the sender at the other end opens
// the connection. The two find each other by the channel name alone.
QString ReceiverChannel(const QString& name) {
    return Define({QStringLiteral("CHANNEL(%1)").arg(name), QStringLiteral("CHLTYPE(RCVR)"),
                   QStringLiteral("TRPTYPE(TCP)"), QStringLiteral("NPMSPEED(NORMAL)"),
                   QStringLiteral("SEQWRAP(999999)"), QStringLiteral("REPLACE"),
                   QStringLiteral("DESCR('Channel for KAVELIN')")});
}

// TRIGDATA tells the channel initiator, which reads SYSTEM.CHANNEL.INITQ, which sender channel to
// start when messages arrive on this queue.
QString TransmissionQueue(const QString& queueManager, const QString& senderChannel) {
    return Define({QStringLiteral("QLOCAL(%1)").arg(Kavelin(QString(), queueManager)),
                   QStringLiteral("USAGE(XMITQ)"), QStringLiteral("TRIGGER"),
                   QStringLiteral("INITQ('SYSTEM.CHANNEL.INITQ')"),
                   QStringLiteral("TRIGDATA(%1)").arg(senderChannel), QStringLiteral("REPLACE"),
                   QStringLiteral("DESCR('XmitQ for KAVELIN')")});
}

bool IsQueueManagerName(const QString& name) {
    if (name.isEmpty() || name.size() > 48)
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') ||
                        (u >= u'0' && u <= u'9') || u == u'.' || u == u'_' || u == u'/' ||
                        u == u'%';
        if (!ok)
            return false;
    }
    return true;
}

// Labels of letters, digits, hyphens and underscores, none empty or longer than 63, none
// starting or ending with a hyphen; a dotted IPv4 address is one of these too.
bool IsHostName(const QString& host) {
    if (host.isEmpty() || host.size() > 253)
        return false;
    for (const QString& label : host.split(QLatin1Char('.'))) {
        if (label.isEmpty() || label.size() > 63 || label.startsWith(QLatin1Char('-')) ||
            label.endsWith(QLatin1Char('-')))
            return false;
        for (const QChar c : label) {
            const char16_t u = c.unicode();
            const bool ok = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') ||
                            (u >= u'0' && u <= u'9') || u == u'-' || u == u'_';
            if (!ok)
                return false;
        }
    }
    return true;
}

bool IsIpv6Address(const QString& host) {
    for (const QChar c : host) {
        if (!(c >= u'0' && c <= u'9') && !QStringLiteral("abcdefABCDEF:.").contains(c))
            return false;
    }
    in6_addr address;
    return inet_pton(AF_INET6, host.toLatin1().constData(), &address) == 1;
}

}  // namespace

std::optional<SetupScriptProblem> SetupScriptValuesProblem(const QString& localQueueManager,
                                                           const QString& remoteQueueManager,
                                                           const QString& localHost,
                                                           const QString& remoteHost,
                                                           EmptyValue empty) {
    const auto shown = [](const QString& value) { return PrintableText(value); };
    for (const auto& [setting, control, value] :
         {std::tuple{"LocalQueueManager", "txtLocalQM", localQueueManager.trimmed()},
          std::tuple{"RemoteQueueManager", "txtRemoteQM", remoteQueueManager.trimmed()}}) {
        if ((empty == EmptyValue::Allowed && value.isEmpty()) || IsQueueManagerName(value))
            continue;
        return SetupScriptProblem{
            QLatin1String(control),
            QStringLiteral("%1 \"%2\" is not a queue manager name: a name has 1 to 48 of the "
                           "characters A-Z, a-z, 0-9, '.', '_', '/' and '%'.")
                .arg(QLatin1String(setting), shown(value))};
    }
    for (const auto& [setting, control, value] :
         {std::tuple{"LocalIP", "txtLocalIP", localHost.trimmed()},
          std::tuple{"RemoteIP", "txtRemoteIP", remoteHost.trimmed()}}) {
        if ((empty == EmptyValue::Allowed && value.isEmpty()) || IsHostName(value) ||
            IsIpv6Address(value))
            continue;
        return SetupScriptProblem{
            QLatin1String(control),
            QStringLiteral("%1 \"%2\" is not a host name, an IPv4 address or an IPv6 address.")
                .arg(QLatin1String(setting), shown(value))};
    }
    return std::nullopt;
}

SetupScriptTexts GenerateSetupScripts(const SetupScriptInput& in) {
    const QString& l = in.localQueueManager;
    const QString& r = in.remoteQueueManager;
    // Named from the local side: local sender and remote receiver carry "there".
    const QString there = Channel(in.localShortName, in.remoteShortName);
    const QString back = Channel(in.remoteShortName, in.localShortName);
    const QString receiverQueue = Kavelin(QStringLiteral("LQ"), r);

    SetupScriptTexts texts;
    // With local QM1 and remote QM2, a message put to 'RQM2.KAVELIN' on QM1 is sent to
    // 'RQM1.KAVELIN' on QM2, which passes it back to 'LQQM2.KAVELIN' on QM1.
    texts.local = Script({
        Define({QStringLiteral("QLOCAL(%1)").arg(receiverQueue), QStringLiteral("REPLACE"),
                QStringLiteral("DESCR('Local Queue for KAVELIN')")}),
        RemoteQueue(r, Kavelin(QStringLiteral("R"), l), r),
        SenderChannel(there, r, in.remoteHost),
        ReceiverChannel(back),
        TransmissionQueue(r, there),
    });
    // This side needs no local queue for the messages: its remote queue sends them straight back
    // to receiverQueue.
    texts.remote = Script({
        RemoteQueue(l, receiverQueue, l),
        SenderChannel(back, l, in.localHost),
        ReceiverChannel(there),
        TransmissionQueue(l, back),
    });
    return texts;
}

QString ShortName(const QString& queueManager) {
    return queueManager.left(kShortNameLength);
}

SetupScriptInput DefaultSetupScriptInput(const QString& localQueueManager,
                                         const QString& remoteQueueManager,
                                         const QString& localHost, const QString& remoteHost) {
    // The fields are filled by position, so a change of their order in SetupScriptInput must be
    // repeated here.
    return {localQueueManager, remoteQueueManager,           localHost,
            remoteHost,        ShortName(localQueueManager), ShortName(remoteQueueManager)};
}

QString InitialScriptTabCaption(ScriptSide side) {
    return side == ScriptSide::Local ? QStringLiteral("Local Script")
                                     : QStringLiteral("Remote Script");
}

QString ScriptTabCaption(ScriptSide side, const QString& queueManager) {
    return InitialScriptTabCaption(side) + QStringLiteral(" ( ") + queueManager +
           QStringLiteral(" )");
}

bool GenerateAllowed(const QString& localQueueManager, const QString& remoteQueueManager,
                     const QString& localHost, const QString& remoteHost) {
    return !localQueueManager.isEmpty() && !remoteQueueManager.isEmpty() && !localHost.isEmpty() &&
           !remoteHost.isEmpty();
}

QString SetupScriptFileName(const QString& queueManager) {
    return queueManager + QStringLiteral(".def");
}

QByteArray SetupScriptFileBytes(const QString& scriptText) {
    QString text = scriptText;
    // Existing CR LF pairs are reduced to LF first; otherwise the next step would turn them into
    // CR CR LF.
    text.replace(kCrLf, QStringLiteral("\n"));
    text.replace(QLatin1Char('\n'), kCrLf);
    return (text + kCrLf).toUtf8();
}
