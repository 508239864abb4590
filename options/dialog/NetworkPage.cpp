/*
 * Edits the echo settings of a profile and sends out requests for a test ping or a traceroute; the
 * work itself is left to whoever receives the signals. Two check boxes steer the page: one enables
 * the inputs as a whole, the other ties the buffer size to the message size, which is fetched
 * through messageChoice_ when needed. SetMessageChoiceSource() should therefore be called before
 * the user can check "Use Message Data". ShowEnabled() derives the enabled state from both boxes
 * and has to run after either changes.
 */
#include "options/dialog/NetworkPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include "options/EchoSizeRules.h"
#include "options/SizeLists.h"
#include "options/dialog/PageWidgets.h"
#include "periphery/DialogMessages.h"

NetworkPage::NetworkPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pageNetwork"));
    ckShowPing = NewCheckBox(this, "ckShowPing", QStringLiteral("Show Ping Statistics"));
    cbPingDataSize = new QComboBox(this);
    cbPingDataSize->setObjectName(QStringLiteral("cbPingDataSize"));
    // Each entry carries its byte count as item data, which EchoSize() reads back. Adding to an
    // empty list selects the first entry, hence the reset that follows.
    for (const SizeEntry& size : BufferSizes())
        cbPingDataSize->addItem(QLatin1String(size.caption), size.bytes);
    cbPingDataSize->setCurrentIndex(-1);  // no entry until a profile is filled in
    lblBufferSize = NewLabel(this, QStringLiteral("Buffer Size"), cbPingDataSize);
    ckUseMessageData = NewCheckBox(this, "ckUseMessageData", QStringLiteral("Use Message Data"));
    txtPingAddress = NewTextBox(this, "txtPingAddress", 255);
    lblPingAddress = NewLabel(this, QStringLiteral("Address to Ping"), txtPingAddress);
    txtTimeout = NewNumberBox(this, "txtTimeout", 2);
    lblTimeout = NewLabel(this, QStringLiteral("Timeout (s)"), txtTimeout);
    txtTTL = NewNumberBox(this, "txtTTL", 3);
    lblTTL = NewLabel(this, QStringLiteral("TTL"), txtTTL);
    for (QLineEdit* number : {txtTimeout, txtTTL})
        number->setMaximumWidth(60);
    cmdPing = NewButton(this, "cmdPing", QStringLiteral("Test Ping"));
    cmdTraceroute = NewButton(this, "cmdTraceroute", QStringLiteral("Traceroute"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(ckShowPing, 0, 0, 1, 3);
    grid->addWidget(lblBufferSize, 1, 0);
    grid->addWidget(cbPingDataSize, 1, 1);
    grid->addWidget(ckUseMessageData, 1, 2);
    grid->addWidget(lblPingAddress, 2, 0);
    grid->addWidget(txtPingAddress, 2, 1, 1, 3);
    grid->addWidget(lblTimeout, 3, 0);
    grid->addWidget(txtTimeout, 3, 1, Qt::AlignLeft);
    grid->addWidget(lblTTL, 4, 0);
    grid->addWidget(txtTTL, 4, 1, Qt::AlignLeft);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdPing);
    buttons->addWidget(cmdTraceroute);
    grid->addLayout(buttons, 5, 0, 1, 4);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(6, 1);

    connect(ckShowPing, &QCheckBox::toggled, this, [this] { ShowEnabled(); });
    connect(ckUseMessageData, &QCheckBox::toggled, this, &NetworkPage::UseMessageDataToggled);
    // The signal takes the TTL before the time-out. Both are strings, so a swap would compile
    // unnoticed.
    connect(cmdPing, &QPushButton::clicked, this, [this] {
        Q_EMIT testPingRequested(txtPingAddress->text(), txtTTL->text(), txtTimeout->text(),
                                 EchoSize());
    });
    connect(cmdTraceroute, &QPushButton::clicked, this,
            [this] { Q_EMIT tracerouteRequested(txtPingAddress->text()); });
    ShowEnabled();
}

void NetworkPage::ShowEnabled() {
    const bool on = ckShowPing->isChecked();
    // The list type is spelled out because the widgets have different pointer types, from which
    // the compiler cannot deduce a common one.
    for (QWidget* w : std::initializer_list<QWidget*>{ckUseMessageData, lblPingAddress,
                                                      txtPingAddress, lblTimeout, txtTimeout,
                                                      lblTTL, txtTTL, cmdPing, cmdTraceroute}) {
        w->setEnabled(on);
    }
    // The list is open only while pings are on and the size is the page's own. With "Use Message
    // Data" checked it still shows a size but cannot be changed.
    const bool ownSize = on && !ckUseMessageData->isChecked();
    lblBufferSize->setEnabled(ownSize);
    cbPingDataSize->setEnabled(ownSize);
}

// Without a source the default MessageChoice is checked: no file and size index -1. Unchecking
// skips the check and leaves the list on its last entry, which the user can then change.
void NetworkPage::UseMessageDataToggled(bool checked) {
    if (checked) {
        const MessageChoice choice = messageChoice_ ? messageChoice_() : MessageChoice{};
        const UseMessageDataAnswer answer =
            CheckUseMessageData(choice.dataFromFile, choice.sizeIndex);
        if (!answer.allowed) {
            {
                // Unchecking would otherwise call this method again. ShowEnabled() can be skipped
                // on this path, since the enabled states still are those of the unchecked box.
                const QSignalBlocker quiet(ckUseMessageData);
                ckUseMessageData->setChecked(false);
            }
            DialogMessages::Inform(this, answer.message);
            return;
        }
        // The message and buffer lists are separate tables, so an index of one must be translated
        // before it is used in the other.
        cbPingDataSize->setCurrentIndex(BufferIndexForMessageSize(choice.sizeIndex));
    }
    ShowEnabled();
}

void NetworkPage::MessageSizeChosen(int messageSizeIndex) {
    if (ckUseMessageData->isChecked())
        cbPingDataSize->setCurrentIndex(BufferIndexForMessageSize(messageSizeIndex));
}

// While "Use Message Data" is checked the byte count comes straight from the source, not from the
// entry shown in the list. It is asked for at each call, so the current choice counts.
int32_t NetworkPage::EchoSize() const {
    if (ckUseMessageData->isChecked())
        return messageChoice_ ? messageChoice_().sizeBytes : -1;
    const int index = cbPingDataSize->currentIndex();
    return index < 0 ? -1 : cbPingDataSize->itemData(index).toInt();
}

int NetworkPage::BufferSizeIndex() const {
    return cbPingDataSize->currentIndex();
}

void NetworkPage::Fill(const ProfileForm& form) {
    {
        // With signals on, checking "Use Message Data" would test the profile against the Message
        // Data page's current choice, and could show a message or uncheck the box. Blocked, the
        // stored values appear as they are, and ShowEnabled() runs once at the end.
        const QSignalBlocker quietShow(ckShowPing);
        const QSignalBlocker quietUse(ckUseMessageData);
        ckShowPing->setChecked(form.showPing);
        ckUseMessageData->setChecked(form.useMessageData);
    }
    cbPingDataSize->setCurrentIndex(form.bufferSizeIndex);
    txtPingAddress->setText(form.pingAddress);
    ShowNumber(txtTimeout, form.timeout);
    ShowNumber(txtTTL, form.ttl);
    ShowEnabled();
}

void NetworkPage::Read(ProfileForm& form) const {
    form.showPing = ckShowPing->isChecked();
    form.useMessageData = ckUseMessageData->isChecked();
    form.bufferSizeIndex = cbPingDataSize->currentIndex();
    form.pingAddress = txtPingAddress->text();
    form.timeout = txtTimeout->text();
    form.ttl = txtTTL->text();
}
