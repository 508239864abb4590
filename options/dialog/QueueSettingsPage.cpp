/*
 * Edits the queue and connection part of a profile form. Fill copies the form into the controls
 * and Read copies them back, while ShowConnectionChoice keeps the labels and enabled states in
 * step with the chosen connection type. It runs at the end of construction, after each toggle and
 * after each Fill, and it changes no text, so switching the type back and forth loses nothing.
 */
#include "options/dialog/QueueSettingsPage.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "options/dialog/PageWidgets.h"

QueueSettingsPage::QueueSettingsPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pageQueueSettings"));
    // The limits apply to filled text as well as typed text, since setText cuts to maxLength: a
    // channel name of 25 characters would show its first 20.
    txtQueueManager = NewTextBox(this, "txtQueueManager", 48);
    txtConnectionName = NewTextBox(this, "txtConnectionName", 264);
    txtChannelName = NewTextBox(this, "txtChannelName", 20);
    txtSenderQueue = NewTextBox(this, "txtSenderQueue", 48);
    txtRecieverQueue = NewTextBox(this, "txtRecieverQueue", 48);
    lblConnectionName = NewLabel(this, QStringLiteral("Connection name"), txtConnectionName);
    lblConnectionName->setObjectName(QStringLiteral("lblConnectionName"));
    lblChannelName = NewLabel(this, QStringLiteral("Channel name"), txtChannelName);

    frConnectionType = new QGroupBox(QStringLiteral("Connection type"), this);
    frConnectionType->setObjectName(QStringLiteral("frConnectionType"));
    // The three buttons share frConnectionType as parent, which is what makes Qt treat them as one
    // exclusive group.
    opClientConnection = NewOptionButton(frConnectionType, "opClientConnection",
                                         QStringLiteral("Client connection"));
    opServerConnection = NewOptionButton(frConnectionType, "opServerConnection",
                                         QStringLiteral("Server connection"));
    opAmqpConnection = NewOptionButton(frConnectionType, "opAmqpConnection",
                                       QStringLiteral("AMQP 1.0 broker"));
    auto* types = new QVBoxLayout(frConnectionType);
    types->addWidget(opClientConnection);
    types->addWidget(opServerConnection);
    types->addWidget(opAmqpConnection);
    types->addStretch(1);
    // A switch emits toggled twice, once for the button that goes off and once for the one that
    // goes on. Both run the same method, which reads the buttons afresh, so the last run settles
    // the state.
    for (QRadioButton* option : {opClientConnection, opServerConnection, opAmqpConnection})
        connect(option, &QRadioButton::toggled, this, [this] { ShowConnectionChoice(); });

    ckKeepConnection =
        NewCheckBox(this, "ckKeepConnection", QStringLiteral("Keep connection alive"));
    ckHaltExecution =
        NewCheckBox(this, "ckHaltExecution", QStringLiteral("Halt execution on error"));

    auto* grid = new QGridLayout(this);
    int row = 0;
    const auto addRow = [&](QWidget* label, QWidget* box) {
        grid->addWidget(label, row, 0);
        // The box spans columns 1 and 2, so that the row below can split the width differently:
        // the type frame over columns 0 and 1, the check boxes in column 2.
        grid->addWidget(box, row, 1, 1, 2);
        ++row;
    };
    addRow(NewLabel(this, QStringLiteral("Queue Manager"), txtQueueManager), txtQueueManager);
    addRow(lblConnectionName, txtConnectionName);
    addRow(lblChannelName, txtChannelName);
    addRow(NewLabel(this, QStringLiteral("Sender Queue"), txtSenderQueue), txtSenderQueue);
    addRow(NewLabel(this, QStringLiteral("Reciever Queue"), txtRecieverQueue), txtRecieverQueue);
    auto* checks = new QVBoxLayout;
    checks->addWidget(ckKeepConnection);
    checks->addWidget(ckHaltExecution);
    checks->addStretch(1);
    grid->addWidget(frConnectionType, row, 0, 1, 2);
    grid->addLayout(checks, row, 2);
    // After five addRow calls row is 5, which holds the frame; the empty row 6 takes the spare
    // height and keeps the controls at the top.
    grid->setRowStretch(row + 1, 1);
    grid->setColumnStretch(2, 1);
    // No button is checked yet and none has sent toggled, so the first state has to be set by
    // hand.
    ShowConnectionChoice();
}

void QueueSettingsPage::ShowConnectionChoice() {
    const bool amqp = opAmqpConnection->isChecked();
    // Defined by what is not chosen, so a page without any checked button behaves as for a client
    // connection: both names enabled. Server disables both, and AMQP leaves only the connection
    // name enabled.
    const bool channel = !opServerConnection->isChecked() && !amqp;
    lblConnectionName->setText(amqp ? QStringLiteral("Broker URL (amqp://host:port)")
                                    : QStringLiteral("Connection name"));
    lblConnectionName->setEnabled(channel || amqp);
    txtConnectionName->setEnabled(channel || amqp);
    lblChannelName->setEnabled(channel);
    txtChannelName->setEnabled(channel);
}

void QueueSettingsPage::Fill(const ProfileForm& form) {
    txtQueueManager->setText(form.queueManager);
    txtConnectionName->setText(form.connectionName);
    txtChannelName->setText(form.channelName);
    txtSenderQueue->setText(form.senderQueue);
    txtRecieverQueue->setText(form.recieverQueue);
    opServerConnection->setChecked(form.connection == ConnectionChoice::Server);
    opClientConnection->setChecked(form.connection == ConnectionChoice::Client);
    // Checking one button of the group unchecks the others, so for a form that names one of the
    // three types the single true call decides, whatever was shown before.
    opAmqpConnection->setChecked(form.connection == ConnectionChoice::Amqp);
    ckKeepConnection->setChecked(form.keepConnection);
    ckHaltExecution->setChecked(form.haltExecution);
    // Needed because toggled is not sent when the filled choice equals the one already shown.
    ShowConnectionChoice();
}

// Disabled boxes are read too, so a connection name typed before a change to a server connection
// still reaches the form.
void QueueSettingsPage::Read(ProfileForm& form) const {
    form.queueManager = txtQueueManager->text();
    form.connectionName = txtConnectionName->text();
    form.channelName = txtChannelName->text();
    form.senderQueue = txtSenderQueue->text();
    form.recieverQueue = txtRecieverQueue->text();
    // None is the result when no button is checked, as on a new page that was not filled.
    form.connection = opServerConnection->isChecked()   ? ConnectionChoice::Server
                      : opClientConnection->isChecked() ? ConnectionChoice::Client
                      : opAmqpConnection->isChecked()   ? ConnectionChoice::Amqp
                                                        : ConnectionChoice::None;
    form.keepConnection = ckKeepConnection->isChecked();
    form.haltExecution = ckHaltExecution->isChecked();
}
