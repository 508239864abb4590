#pragma once

#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QString>

#include "engine/HeadlessView.h"
#include "engine/IMailSender.h"
#include "engine/ITickSource.h"
#include "engine/MeasurementEngine.h"
#include "settings/AppSettings.h"
#include "settings/Paths.h"
#include "settings/ProfileSettings.h"

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '[' << l.join("|").toStdString() << ']';
}

// A tick that advances by `step` on every read; read on the MQ thread too.
class SteppingTicks : public ITickSource {
  public:
    explicit SteppingTicks(uint32_t start = 1000, uint32_t step = 5) : value_(start), step_(step) {}
    uint32_t Ticks() override { return value_.fetch_add(step_) + step_; }
    void Set(uint32_t value) { value_ = value; }
    void SetStep(uint32_t step) { step_ = step; }

  private:
    std::atomic<uint32_t> value_;
    std::atomic<uint32_t> step_;
};

// Keeps every mail it is handed; can refuse or throw.
class RecordingMail : public IMailSender {
  public:
    struct Mail {
        QString sender, recipients, header;
        uint8_t priority;
        QString message;
    };
    bool ConnectMailSrv(const QString& MailSrv, uint16_t port) override {
        connects.push_back({MailSrv, port});
        return connectAnswer;
    }
    bool SendMail(const QString& m_sender, const QString& m_recipients, const QString& m_header,
                  uint8_t m_priority, const QString& m_message) override {
        if (!throwText.isEmpty())
            throw MailError(throwText.toStdString());
        if (duringSend)
            duringSend();
        mails.push_back({m_sender, m_recipients, m_header, m_priority, m_message});
        return sendAnswer;
    }
    void SetListener(MailListener l) override { listener = std::move(l); }
    bool WaitForPendingMails(int timeoutMs) override {
        drainTimeouts.push_back(timeoutMs);
        return drainAnswer;
    }
    // Every mail recorded so far counts as waiting.
    void GiveUpPendingMails(const QString& reason) override {
        givenUpReasons << reason;
        for (const Mail& m : mails)
            if (listener.givenUp)
                listener.givenUp(m.recipients, reason);
    }
    // Called inside SendMail (to raise errors through the listener, as the sender does).
    std::function<void()> duringSend;
    std::vector<std::pair<QString, uint16_t>> connects;
    std::vector<Mail> mails;
    bool connectAnswer = true;
    bool sendAnswer = true;
    QString throwText;
    MailListener listener;
    bool drainAnswer = true;
    std::vector<int> drainTimeouts;
    QStringList givenUpReasons;
};

// A view that runs `action` once, at the first status text that starts with
// `trigger` (for pressing buttons while a point is out).
class ActingView : public HeadlessView {
  public:
    QString trigger;
    std::function<void()> action;
    void SetStatusText(const QString& text) override {
        HeadlessView::SetStatusText(text);
        if (action && text.startsWith(trigger))
            std::exchange(action, nullptr)();
    }
};

// A queue manager of the built-in kind with the always empty queue EMPTY.QUEUE.
inline void DefineQueueManagerWithAnEmptyQueue(const QString& name) {
    QDir().mkpath(ConfigFolder() + "/qmgrs");
    QFile f(ConfigFolder() + "/qmgrs/" + name + ".mqsc");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("DEFINE QLOCAL(EMPTY.QUEUE)\n");
}

inline QDateTime FixedTime() {
    return QDateTime(QDate(2024, 3, 7), QTime(9, 5, 2));
}

// A profile on the built-in default queue manager that loops back through
// the default local queue.
inline ProfileSettings LoopProfile() {
    ProfileSettings p = NewProfile();
    p.ProfileName = "Test";
    p.QueueManager = "";
    p.SenderQueue = "SYSTEM.DEFAULT.LOCAL.QUEUE";
    p.RecieverQueue = "SYSTEM.DEFAULT.LOCAL.QUEUE";
    p.MessageDataSize = 100;
    p.MessageDataDescr = "Generated";
    p.WaitInterval = 1;
    p.MeasureWaitInterval = 0;
    p.VisibleResultColumns = 1023;
    p.ShowPingStatistics = false;
    p.KeepConnection = true;
    p.ReconnectRequired = true;
    return p;
}

class EngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine = std::make_unique<MeasurementEngine>(view, &mail, ticks);
        engine->setClock([] { return FixedTime(); });
        engine->setSleep([this](int ms) { sleeps.push_back(ms); });
    }

    // What the interactive start does, without the store: the profile
    // becomes active, the columns are shown and the run starts.
    void Use(const ProfileSettings& profile) {
        engine->Settings().ActiveProfile = profile.ProfileName.trimmed();
        engine->ActiveProfile() = profile;
        engine->State().AutosaveFileName = profile.ProfileName.trimmed() + "_Autosave.txt";
        engine->ShowResultColumns();
    }

    static QByteArray ReadAll(const QString& path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return f.readAll();
    }

    HeadlessView view;
    SteppingTicks ticks;
    RecordingMail mail;
    std::vector<int> sleeps;
    std::unique_ptr<MeasurementEngine> engine;
};
