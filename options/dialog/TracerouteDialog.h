#pragma once

#include <QDialog>
#include <QString>

#include "net/Traceroute.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

// Shows a route trace as its output arrives, in a scrollable text area that
// can be selected and copied. "Cancel" ends a trace that still runs; the
// button then closes the dialog. Closing the dialog ends the trace too.
class TracerouteDialog : public QDialog {
    Q_OBJECT
  public:
    TracerouteDialog(QWidget* parent, const QString& hostText);

    // Starts the trace; false with the reason in Error() when it cannot start.
    bool Start(const QStringList& folders = Traceroute::DefaultFolders());
    QString Error() const { return trace_.Error(); }
    QString Host() const { return host_; }
    Traceroute& Trace() { return trace_; }

    QPlainTextEdit* txtOutput;
    QLabel* lblStatus;
    QPushButton* cmdCancel;

  public Q_SLOTS:
    void reject() override;

  private:
    void Append(const QString& text);
    void Finished(int exitCode);

    QString host_;
    Traceroute trace_;
};
