#pragma once

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

// Runs the system's route tracing program for one host, without a shell:
// `traceroute` when it is installed, else `tracepath`, with "--" and the host
// as one argument, so the host can never become an option or a command.
// Standard output and standard error arrive together, byte for byte, as the
// program writes them.
class Traceroute : public QObject {
    Q_OBJECT
  public:
    explicit Traceroute(QObject* parent = nullptr);
    // Ends a trace that still runs.
    ~Traceroute() override;

    // The program search path and then /usr/sbin and /sbin, which are not in
    // every user's search path.
    static QStringList DefaultFolders();
    // The full path of traceroute, else of tracepath; "" when neither is found.
    static QString FindProgram(const QStringList& folders = DefaultFolders());
    // "--" and the host without leading and trailing blanks.
    static QStringList Arguments(const QString& hostText);

    // Starts the trace; false with Error() when no program is found or it
    // cannot be started.
    bool Start(const QString& hostText, const QStringList& folders = DefaultFolders());
    // Ends the program: a stop signal first, a kill when it has not ended a
    // second later.
    void Cancel();

    bool IsRunning() const;
    // The running program's process id, 0 when none runs.
    qint64 ProcessId() const { return process_.processId(); }
    bool WasCancelled() const { return cancelled_; }
    QString Program() const { return program_; }
    QString Error() const { return error_; }
    // Everything the program wrote so far.
    QByteArray Output() const { return output_; }

  Q_SIGNALS:
    // A piece of output as it arrived, decoded in the locale's encoding (a
    // character split between two pieces comes with the second).
    void outputArrived(const QString& text);
    // The program has ended; exitCode is -1 when it did not end by itself.
    void finished(int exitCode);

  private:
    void ReadOutput();

    QProcess process_;
    QStringDecoder decoder_{QStringDecoder::System};
    QString program_;
    QString error_;
    QByteArray output_;
    bool cancelled_ = false;
};
