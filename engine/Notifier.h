#pragma once

#include <cstdint>
#include <functional>

#include <QObject>
#include <QString>
#include <QStringList>

class IMailSender;
class IMainView;
class SettingsSession;
class TelemetryFeed;
struct ProcessState;

// The notification mail of a point over the response limit, and what became
// of each mail: a program row, the status text, an event for the sinks, and
// mailFailed() for a mail that will not arrive. What the sender reports while
// it is handing a mail over is held until the row of that mail is written.
class Notifier : public QObject {
    Q_OBJECT
  public:
    // Adds a program row to the results.
    using Rows = std::function<void(const QString& text)>;
    // The text of the mail, made when one is sent.
    using Body = std::function<QString()>;
    // `mail` may be null (no notification at all); it may outlive the notifier.
    Notifier(IMailSender* mail, IMainView& view, const SettingsSession& session,
             ProcessState& state, TelemetryFeed& feed, Rows rows, Body body);
    ~Notifier() override;

    // Starts the connection to the settings' mail server; MailAvailable once started.
    void Connect();
    // Sends the notification when due; returns the text of a mail not taken.
    QString Notify(uint32_t responseMs);
    // Hands the mail over; false when there is no sender or it refused.
    bool Send();
    // Waits (at most timeoutMs, events flowing) for the mails handed over;
    // those still waiting then are given up, each with a row. True when all went out.
    bool Drain(int timeoutMs);

  Q_SIGNALS:
    // A mail was finally not delivered (the text of its row).
    void mailFailed(const QString& text);

  private:
    void OnMailError(int16_t code, const QString& text);
    void OnMailGivenUp(const QString& recipients, const QString& reason);

    IMailSender* mail_;
    IMainView& view_;
    const SettingsSession& session_;
    ProcessState& state_;
    TelemetryFeed& feed_;
    Rows rows_;
    Body body_;
    // Reports that come while Send runs wait for the row of that call.
    bool inSend_ = false;
    int16_t sendErrorCode_ = 0;
    QString sendErrorText_;
    QStringList heldRows_;
};
