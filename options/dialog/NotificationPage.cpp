/*
 * Edits who is notified by e-mail, above which response time and with what subject. The addresses
 * are held in recipients_, which Fill() loads and Read() returns; the list widget is only a view
 * that ShowRecipients() rebuilds. When the user enables notification, EnableToggled() may take a
 * default address and a subject from the callbacks in sources_, which are asked at that moment and
 * may be unset.
 */
#include "options/dialog/NotificationPage.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "options/dialog/PageWidgets.h"
#include "options/dialog/StandardDialogs.h"

NotificationPage::NotificationPage(QWidget* parent) : QWidget(parent), askText(AskText) {
    setObjectName(QStringLiteral("pageNotification"));
    ckEnableNotification =
        NewCheckBox(this, "ckEnableNotification", QStringLiteral("Enable e-mail notification"));
    lstEMail = new QListWidget(this);
    lstEMail->setObjectName(QStringLiteral("lstEMail"));
    lblEMail = NewLabel(this, QStringLiteral("e-mail addresses (overrides default):"), lstEMail);
    cmdAddEMail = NewButton(this, "cmdAddEMail", QStringLiteral("Add"));
    cmdRemoveEMail = NewButton(this, "cmdRemoveEMail", QStringLiteral("Remove"));
    txtResponseLimit = NewNumberBox(this, "txtResponseLimit", 4);
    txtResponseLimit->setMaximumWidth(60);
    lblResponseLimit = NewLabel(
        this, QStringLiteral("Send notification when roundtrip-time exceeds"), txtResponseLimit);
    lblMs = NewLabel(this, QStringLiteral("ms"));
    txtEMailSubject = NewTextBox(this, "txtEMailSubject", 255);
    lblSubject = NewLabel(this, QStringLiteral("e-mail Subject :"), txtEMailSubject);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(cmdAddEMail);
    buttons->addWidget(cmdRemoveEMail);
    buttons->addStretch(1);
    auto* list = new QHBoxLayout;
    list->addWidget(lstEMail, 1);
    list->addLayout(buttons);
    auto* limit = new QHBoxLayout;
    limit->addWidget(lblResponseLimit);
    limit->addWidget(txtResponseLimit);
    limit->addWidget(lblMs);
    limit->addStretch(1);
    auto* subject = new QHBoxLayout;
    subject->addWidget(lblSubject);
    subject->addWidget(txtEMailSubject, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ckEnableNotification);
    layout->addWidget(lblEMail);
    layout->addLayout(list, 1);
    layout->addLayout(limit);
    layout->addLayout(subject);

    connect(ckEnableNotification, &QCheckBox::toggled, this, &NotificationPage::EnableToggled);
    connect(cmdAddEMail, &QPushButton::clicked, this, [this] { Add(); });
    connect(cmdRemoveEMail, &QPushButton::clicked, this, [this] { Remove(); });
    // A new check box is unchecked and has not toggled yet, so the inputs are disabled by this
    // direct call.
    ShowEnabled();
}

void NotificationPage::ShowEnabled() {
    const bool on = ckEnableNotification->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{
             lblEMail, lstEMail, cmdAddEMail, cmdRemoveEMail, lblResponseLimit, txtResponseLimit,
             lblMs, lblSubject, txtEMailSubject}) {
        w->setEnabled(on);
    }
}

// Each callback is tested before its call, because calling an empty std::function throws.
// Unchecking only disables the inputs; the addresses and the subject are kept.
void NotificationPage::EnableToggled(bool checked) {
    ShowEnabled();
    if (!checked)
        return;
    if (sources_.defaultAddress)
        recipients_.TakeDefaultWhenEmpty(sources_.defaultAddress());
    // Only an empty subject is replaced: "Slow line" typed earlier stays, even when the profile
    // name is to be used. The order of the tests matters, as each callback must be known to be set
    // before it is called.
    if (txtEMailSubject->text().isEmpty() && sources_.useProfileNameAsSubject &&
        sources_.useProfileNameAsSubject() && sources_.profileName) {
        txtEMailSubject->setText(sources_.profileName());
    }
}

void NotificationPage::Add() {
    const auto answer = askText(window(), QStringLiteral("Add E-mail Address"));
    // A cancelled input box gives no value, so the answer is read only after that test. The list
    // is redrawn only when Add() reports true.
    if (answer && recipients_.Add(*answer))
        ShowRecipients();
}

void NotificationPage::Remove() {
    // The row number serves directly as the position in recipients_, so the widget must keep the
    // order of List() and must not be sorted. It is -1 when no row is current.
    recipients_.Remove(lstEMail->currentRow());
    ShowRecipients();
}

void NotificationPage::ShowRecipients() {
    lstEMail->clear();
    lstEMail->addItems(recipients_.List());
}

void NotificationPage::Fill(const ProfileForm& form) {
    {
        // Loading a profile must not draw on sources_. Its recipients and subject are shown as
        // stored, even when empty, and ShowEnabled() is called at the end in place of the blocked
        // signal.
        const QSignalBlocker quiet(ckEnableNotification);
        ckEnableNotification->setChecked(form.enableNotification);
    }
    recipients_ = form.recipients;
    ShowRecipients();
    ShowNumber(txtResponseLimit, form.responseLimit);
    txtEMailSubject->setText(form.subject);
    ShowEnabled();
}

void NotificationPage::Read(ProfileForm& form) const {
    form.enableNotification = ckEnableNotification->isChecked();
    // Taken from recipients_ rather than from the rows of the widget, so a change to the rows
    // alone would not reach the form.
    form.recipients = recipients_;
    form.responseLimit = txtResponseLimit->text();
    form.subject = txtEMailSubject->text();
}
