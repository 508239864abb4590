/*
 * Lets the user choose between dummy data of a listed size and data from a file, and moves that
 * choice and the other message options between the widgets and a ProfileForm. The first option
 * button decides which inputs are enabled: ShowDataSource() reads it when it toggles and again in
 * Fill(). A size picked in the list first passes WarnWhenBig() and then goes out as
 * messageSizeChosen, whereas Fill() warns but does not emit the signal.
 */
#include "options/dialog/MessageDataPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

#include "options/SizeLists.h"
#include "options/dialog/PageWidgets.h"
#include "options/dialog/StandardDialogs.h"
#include "periphery/DialogMessages.h"
#include "settings/Paths.h"

namespace {
// Used both for the path box and for the check in Browse(), so the two stay in step: a path of 255
// characters is taken, one of 256 is refused.
constexpr int kPathWidth = 255;
}

MessageDataPage::MessageDataPage(QWidget* parent)
    : QWidget(parent), chooseFile(ChooseMessageDataFile) {
    setObjectName(QStringLiteral("pageMessageData"));
    opMessageDataType0 =
        NewOptionButton(this, "opMessageDataType0", QStringLiteral("Use dummy data"));
    opMessageDataType1 =
        NewOptionButton(this, "opMessageDataType1", QStringLiteral("Use data from file"));
    cbMessageSize = new QComboBox(this);
    cbMessageSize->setObjectName(QStringLiteral("cbMessageSize"));
    for (const SizeEntry& size : MessageSizes())
        cbMessageSize->addItem(QLatin1String(size.caption), size.bytes);
    // Set before the connections below exist, so the default size neither warns nor emits
    // messageSizeChosen.
    cbMessageSize->setCurrentIndex(kDefaultMessageSizeIndex);
    txtMessageDataFile = NewTextBox(this, "txtMessageDataFile", kPathWidth);
    cmdBrowseFile = NewButton(this, "cmdBrowseFile", QStringLiteral("Browse ..."));
    ckGenerateNewData = NewCheckBox(this, "ckGenerateNewData",
                                    QStringLiteral("Generate new data every measurement."));
    ckPresistent = NewCheckBox(this, "ckPresistent", QStringLiteral("Persistent messages"));
    txtWaitInterval = NewNumberBox(this, "txtWaitInterval", 3);
    txtExpiryInterval = NewNumberBox(this, "txtExpiryInterval", 3);
    for (QLineEdit* number : {txtWaitInterval, txtExpiryInterval})
        number->setMaximumWidth(60);

    auto* grid = new QGridLayout(this);
    grid->addWidget(opMessageDataType0, 0, 0);
    grid->addWidget(cbMessageSize, 0, 1);
    grid->addWidget(opMessageDataType1, 1, 0);
    auto* file = new QHBoxLayout;
    file->addWidget(txtMessageDataFile, 1);
    file->addWidget(cmdBrowseFile);
    grid->addLayout(file, 2, 0, 1, 3);
    grid->addWidget(ckGenerateNewData, 3, 0, 1, 3);
    grid->addWidget(ckPresistent, 4, 0, 1, 3);
    grid->addWidget(NewLabel(this, QStringLiteral("Wait interval (s)"), txtWaitInterval), 5, 0);
    grid->addWidget(txtWaitInterval, 5, 1, Qt::AlignLeft);
    grid->addWidget(NewLabel(this, QStringLiteral("Expiry interval (s)"), txtExpiryInterval), 6, 0);
    grid->addWidget(txtExpiryInterval, 6, 1, Qt::AlignLeft);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(7, 1);

    connect(opMessageDataType0, &QRadioButton::toggled, this, [this] { ShowDataSource(); });
    connect(cbMessageSize, &QComboBox::currentIndexChanged, this, [this](int index) {
        WarnWhenBig(index);
        Q_EMIT messageSizeChosen(index);
    });
    connect(cmdBrowseFile, &QPushButton::clicked, this, [this] { Browse(); });
    // Must come after the connections: the toggle runs ShowDataSource(), which disables the file
    // box and its button for the initial state.
    opMessageDataType0->setChecked(true);
}

void MessageDataPage::ShowDataSource() {
    const bool dummy = opMessageDataType0->isChecked();
    cbMessageSize->setEnabled(dummy);
    txtMessageDataFile->setEnabled(!dummy);
    cmdBrowseFile->setEnabled(!dummy);
}

void MessageDataPage::WarnWhenBig(int index) {
    if (IsBigMessage(index))
        DialogMessages::Inform(this, QLatin1String(kBigMessageWarning));
}

void MessageDataPage::Browse() {
    const QString path = chooseFile(window(), DataFolder());
    if (path.isEmpty())
        return;
    if (path.size() > kPathWidth) {
        // The path is put in last, so a "%1" inside a file name stays as it is and is not taken
        // for a placeholder.
        DialogMessages::Inform(this, QStringLiteral("The path is longer than %1 characters, "
                                                    "so it cannot be stored:\n%2")
                                         .arg(kPathWidth)
                                         .arg(path));
        return;
    }
    txtMessageDataFile->setText(path);
}

void MessageDataPage::Fill(const ProfileForm& form) {
    // Qt does not uncheck the checked button of an auto-exclusive group directly. Whichever of
    // these two calls passes true does the switch, and the other changes nothing, so both are
    // needed to cover both directions.
    opMessageDataType1->setChecked(form.dataFromFile);
    opMessageDataType0->setChecked(!form.dataFromFile);
    {
        // Without the blocker a changed index would emit messageSizeChosen as if the user had
        // picked it, and would warn here as well as at the end of Fill().
        const QSignalBlocker quiet(cbMessageSize);
        cbMessageSize->setCurrentIndex(form.messageSizeIndex);
    }
    txtMessageDataFile->setText(form.messageDataFile);
    ckGenerateNewData->setChecked(form.generateNewData);
    ckPresistent->setChecked(form.persistent);
    ShowNumber(txtWaitInterval, form.waitInterval);
    ShowNumber(txtExpiryInterval, form.expiryInterval);
    // Called directly because toggled stays silent when the button already has the wanted state.
    ShowDataSource();
    WarnWhenBig(form.messageSizeIndex);
}

// Writes only this page's fields and leaves the rest of the form alone, so several pages can fill
// the same form in turn. The intervals are passed on as typed.
void MessageDataPage::Read(ProfileForm& form) const {
    form.dataFromFile = opMessageDataType1->isChecked();
    form.messageSizeIndex = cbMessageSize->currentIndex();
    form.messageDataFile = txtMessageDataFile->text();
    form.generateNewData = ckGenerateNewData->isChecked();
    form.persistent = ckPresistent->isChecked();
    form.waitInterval = txtWaitInterval->text();
    form.expiryInterval = txtExpiryInterval->text();
}

bool MessageDataPage::DataFromFile() const {
    return opMessageDataType1->isChecked();
}

int MessageDataPage::MessageSizeIndex() const {
    return cbMessageSize->currentIndex();
}

int32_t MessageDataPage::MessageSizeBytes() const {
    const int index = cbMessageSize->currentIndex();
    // Without an entry itemData() would convert to 0, which could pass for a real size; -1 keeps
    // the two cases apart.
    return index < 0 ? -1 : cbMessageSize->itemData(index).toInt();
}
