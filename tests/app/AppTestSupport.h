#pragma once

// Runs the real kavelin binary without a display, on a hive with the profile
// "Loop" (the built-in queue manager's default queue, an autosave per point).
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>

#include "settings/AppSettings.h"
#include "settings/ProfileStore.h"
#include "tests/ResultsFileRows.h"

inline QString Kavelin() {
    return qEnvironmentVariable("KAVELIN_BUILD_DIR") + "/bin/kavelin";
}

struct Result {
    int exitCode = -1;
    QString out, err;
};

// `env` overrides variables of the test's environment ("XDG_DATA_HOME" ...).
inline QProcessEnvironment Environment(const QMap<QString, QString>& env) {
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (auto it = env.begin(); it != env.end(); ++it)
        e.insert(it.key(), it.value());
    return e;
}

inline Result RunKavelin(const QStringList& args, int timeoutMs = 60000,
                  const QMap<QString, QString>& env = {}) {
    QProcess p;
    p.setProcessEnvironment(Environment(env));
    p.start(Kavelin(), args);
    EXPECT_TRUE(p.waitForFinished(timeoutMs)) << args.join(' ').toStdString();
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// Until file holds rows rows, p has ended, or 30 s have passed.
inline void AwaitRows(QProcess& p, const QString& file, qsizetype rows) {
    QDeadlineTimer deadline(30000);
    while (ResultRows(file).size() < rows && !deadline.hasExpired() &&
           p.state() == QProcess::Running)
        p.waitForFinished(50);
}

class AppTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        CheckVersion();  // the stored tree is current: the program keeps it
        ProfileSettings p = NewProfile();
        p.ProfileName = "Loop";
        p.QueueManager = "";
        p.SenderQueue = "SYSTEM.DEFAULT.LOCAL.QUEUE";
        p.RecieverQueue = "SYSTEM.DEFAULT.LOCAL.QUEUE";
        p.MessageDataSize = 64;
        p.MessageDataDescr = "Generated";
        p.MeasureWaitInterval = 100;
        p.VisibleResultColumns = 1023;
        p.AutoSaveResult = true;
        p.AutoSaveNo = 1;
        ASSERT_TRUE(SaveProfile(p, "Loop"));
    }
    QString dir = QDir::tempPath();
};
