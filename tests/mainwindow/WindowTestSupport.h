#pragma once

#include <functional>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include "periphery/DialogMessages.h"
#include "settings/AppSettings.h"
#include "settings/Paths.h"
#include "settings/ProfileSettings.h"
#include "settings/ProfileStore.h"

// Runs `answer` on the next modal dialog of type T once it is up (the test
// thread is inside that dialog's exec() by then).
template <typename T>
void AnswerNextModal(std::function<void(T*)> answer) {
    auto* poll = new QTimer(qApp);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            answer(dialog);
        }
    });
    poll->start();
}

// The options dialog checks the task scheduler as it opens; where cron does
// not run, it says so. The window tests are not about that notice.
inline bool IsSchedulerNotice(const QString& text) {
    return text.startsWith(QLatin1String("Task Scheduler is not running!")) ||
           text.startsWith(QLatin1String("Task Scheduler not installed!"));
}

// Records every message box but the scheduler's notice in `messages` and
// presses OK.
inline void RecordMessages(QStringList& messages) {
    DialogMessages::SetAnswerer([&messages](const DialogMessages::Box& box) {
        if (!IsSchedulerNotice(box.text))
            messages << box.text;
        return QMessageBox::Ok;
    });
}

// A profile on the built-in queue manager that gets back what it puts.
inline ProfileSettings LoopbackProfile(const QString& name) {
    ProfileSettings p = NewProfile();
    p.ProfileName = name;
    p.SenderQueue = QStringLiteral("SYSTEM.DEFAULT.LOCAL.QUEUE");
    p.RecieverQueue = QStringLiteral("SYSTEM.DEFAULT.LOCAL.QUEUE");
    p.MessageDataSize = 64;
    p.MessageDataDescr = QStringLiteral("64 Bytes");
    p.MeasureWaitInterval = 0;
    p.WaitInterval = 5;
    return p;
}

// Stores the profile and makes it the active one.
// CheckVersion first: the start would otherwise take the hive for one of an
// older release and discard it.
inline void StoreActive(const ProfileSettings& p) {
    CheckVersion();
    SaveProfile(p, p.ProfileName.trimmed());
    AppSettings s = NewSettings();
    if (auto loaded = LoadSettings())
        s = *loaded;
    s.ActiveProfile = p.ProfileName.trimmed();
    SaveSettings(s);
}

// Writes a definitions file for a queue manager of the built-in server.
inline void DefineQueueManager(const QString& name, const QString& mqsc) {
    const QString dir = ConfigFolder() + QStringLiteral("/qmgrs");
    QDir().mkpath(dir);
    QFile f(dir + QLatin1Char('/') + name + QStringLiteral(".mqsc"));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(mqsc.toUtf8());
}

// A profile whose gets wait on an empty queue of its own queue manager for
// waitSeconds and then fail; the puts go to another queue.
inline ProfileSettings EmptyQueueProfile(const QString& name, const QString& queueManager,
                                         int16_t waitSeconds) {
    DefineQueueManager(
        queueManager, QStringLiteral("DEFINE QLOCAL(KAVELIN.OUT)\nDEFINE QLOCAL(KAVELIN.EMPTY)\n"));
    ProfileSettings p = LoopbackProfile(name);
    p.QueueManager = queueManager;
    p.SenderQueue = QStringLiteral("KAVELIN.OUT");
    p.RecieverQueue = QStringLiteral("KAVELIN.EMPTY");
    p.WaitInterval = waitSeconds;
    return p;
}
