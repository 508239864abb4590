/*
 * Shows the mail settings and carries them between a MailForm and the input widgets. Fill() puts a
 * form on screen and Read() builds a new one from what stands there, so edits live in the widgets
 * alone until Read() is called. The port number is handed over as text, without a check here.
 */
#include "options/dialog/MailPage.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "options/dialog/PageWidgets.h"

// The box pointers have no initial value, so each box must be created before the label that takes
// it. The address grid starts without a parent and gets one when addLayout() puts it into the
// page's layout.
MailPage::MailPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("picOptionsFrame3"));
    auto* server = new QGroupBox(QStringLiteral(" Mail Server "), this);
    server->setObjectName(QStringLiteral("frMailServer"));
    txtSMTPServer = NewTextBox(server, "txtSMTPServer", 255);
    txtPortNumber = NewNumberBox(server, "txtPortNumber", 5);
    txtPortNumber->setMaximumWidth(70);
    auto* serverGrid = new QGridLayout(server);
    serverGrid->addWidget(
        NewLabel(server, QStringLiteral("Outgoing mail server (SMTP) :"), txtSMTPServer), 0, 0);
    serverGrid->addWidget(txtSMTPServer, 0, 1);
    serverGrid->addWidget(NewLabel(server, QStringLiteral("Port number : "), txtPortNumber), 1, 0);
    serverGrid->addWidget(txtPortNumber, 1, 1, Qt::AlignLeft);
    serverGrid->setColumnStretch(1, 1);

    txtDefaultEMail = NewTextBox(this, "txtDefaultEMail", 255);
    ckUseProfileNameAsSubject = NewCheckBox(this, "ckUseProfileNameAsSubject",
                                            QStringLiteral("Use Profilename as e-mail subject"));
    auto* address = new QGridLayout;
    address->addWidget(NewLabel(this, QStringLiteral("Default e-mail address :"), txtDefaultEMail),
                       0, 0);
    address->addWidget(txtDefaultEMail, 0, 1);
    address->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(server);
    layout->addSpacing(8);
    layout->addLayout(address);
    layout->addWidget(ckUseProfileNameAsSubject);
    layout->addStretch(1);
}

void MailPage::Fill(const MailForm& form) {
    txtSMTPServer->setText(form.smtpServer);
    ShowNumber(txtPortNumber, form.portNumber);
    txtDefaultEMail->setText(form.defaultEMail);
    ckUseProfileNameAsSubject->setChecked(form.useProfileNameAsSubject);
}

// The values are positional and must stay in the member order of MailForm; swapping two of the
// texts would still compile.
MailForm MailPage::Read() const {
    return {txtSMTPServer->text(), txtPortNumber->text(), txtDefaultEMail->text(),
            ckUseProfileNameAsSubject->isChecked()};
}

QString MailPage::DefaultAddressText() const {
    return txtDefaultEMail->text();
}
