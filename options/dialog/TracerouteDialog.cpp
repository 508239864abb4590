/*
 * Shows the output of a Traceroute member while it runs. Start launches the trace, its
 * outputArrived signal feeds Append, and its finished signal leads to Finished, which words the
 * outcome and turns the button into "Close". The one button has two meanings, chosen by whether
 * the trace is running when it is clicked.
 */
#include "options/dialog/TracerouteDialog.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

#include "settings/FixedText.h"

TracerouteDialog::TracerouteDialog(QWidget* parent, const QString& hostText)
    : QDialog(parent), host_(TrimBlanks(hostText)) {
    setObjectName(QStringLiteral("frmTraceroute"));
    setWindowTitle(QStringLiteral("Traceroute"));

    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setTextFormat(Qt::PlainText);
    txtOutput = new QPlainTextEdit(this);
    txtOutput->setObjectName(QStringLiteral("txtOutput"));
    txtOutput->setReadOnly(true);
    txtOutput->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtOutput->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    txtOutput->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    auto* buttons = new QDialogButtonBox(this);
    cmdCancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    // The button box's own rejected signal is not connected, so a click does not reach reject().
    // Cancelling a running trace therefore leaves the dialog open with the output still readable.
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        if (trace_.IsRunning())
            trace_.Cancel();
        else
            accept();
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblStatus);
    layout->addWidget(txtOutput, 1);
    layout->addWidget(buttons);
    resize(640, 420);

    connect(&trace_, &Traceroute::outputArrived, this, &TracerouteDialog::Append);
    connect(&trace_, &Traceroute::finished, this, &TracerouteDialog::Finished);
}

bool TracerouteDialog::Start(const QStringList& folders) {
    if (!trace_.Start(host_, folders))
        return false;
    lblStatus->setText(QStringLiteral("Tracing the route to %1 with %2 ...")
                           .arg(host_, QFileInfo(trace_.Program()).fileName()));
    // Finished changes this caption to "Close", so a further start has to set it back.
    cmdCancel->setText(QStringLiteral("Cancel"));
    return true;
}

// Esc and the window's close button arrive here, unlike a click on the button.
void TracerouteDialog::reject() {
    trace_.Cancel();
    QDialog::reject();
}

void TracerouteDialog::Append(const QString& text) {
    QScrollBar* bar = txtOutput->verticalScrollBar();
    // Sampled before the insert, which can raise the maximum. At 40 of 40 the view follows to a
    // new maximum of 45; a reader at 10 stays at 10.
    const bool atEnd = bar->value() == bar->maximum();
    QTextCursor end(txtOutput->document());
    end.movePosition(QTextCursor::End);
    // insertText adds no line break, so a line that arrives in two pieces is joined;
    // appendPlainText would start a new paragraph for each piece.
    end.insertText(text);
    if (atEnd)
        bar->setValue(bar->maximum());
}

void TracerouteDialog::Finished(int exitCode) {
    const QString program = QFileInfo(trace_.Program()).fileName();
    // Cancellation is tested first, so that a cancelled trace is not described by its exit code. A
    // negative code reaches the last branch.
    if (trace_.WasCancelled())
        lblStatus->setText(QStringLiteral("The trace to %1 was cancelled.").arg(host_));
    else if (exitCode == 0)
        lblStatus->setText(QStringLiteral("The trace to %1 has finished.").arg(host_));
    else if (exitCode > 0)
        lblStatus->setText(
            QStringLiteral("%1 ended with exit status %2.").arg(program).arg(exitCode));
    else
        lblStatus->setText(QStringLiteral("%1 was stopped.").arg(program));
    cmdCancel->setText(QStringLiteral("Close"));
    cmdCancel->setFocus();
}
