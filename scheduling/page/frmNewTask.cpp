#include "scheduling/page/frmNewTask.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "periphery/DialogFrame.h"
#include "settings/ProfileStore.h"

namespace {

// One driver shared by the dialogs of the process, made on first use. While it is empty it tests
// false, and ShowModal takes the normal path.
frmNewTask::Driver& CurrentDriver() {
    static frmNewTask::Driver driver;
    return driver;
}

}  // namespace

void frmNewTask::SetDriver(Driver driver) {
    CurrentDriver() = std::move(driver);
}

frmNewTask::frmNewTask(QWidget* parent)
    : QDialog(parent, kDialogFlags) {
    setObjectName(QStringLiteral("frmNewTask"));
    setWindowTitle(QStringLiteral("New Task"));
    setModal(true);
    KeepDialogOnScreen(*this);

    auto* nameLabel = new QLabel(QStringLiteral("Type a name for this task"), this);
    txtTaskName = new QLineEdit(this);
    txtTaskName->setObjectName(QStringLiteral("txtTaskName"));
    nameLabel->setBuddy(txtTaskName);
    auto* profileLabel = new QLabel(QStringLiteral("Select profile to use"), this);
    lstProfiles = new QListWidget(this);
    lstProfiles->setObjectName(QStringLiteral("lstProfiles"));
    lstProfiles->addItems(ListProfiles());
    lstProfiles->setCurrentRow(-1);
    lstProfiles->clearSelection();
    profileLabel->setBuddy(lstProfiles);

    cmdOk = new QPushButton(QStringLiteral("&Ok"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdOk->setEnabled(false);
    cmdOk->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));

    connect(txtTaskName, &QLineEdit::textChanged, this, &frmNewTask::UpdateOk);
    connect(lstProfiles, &QListWidget::itemSelectionChanged, this, &frmNewTask::UpdateOk);
    connect(cmdOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdCancel, &QPushButton::clicked, this, &frmNewTask::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(nameLabel);
    layout->addWidget(txtTaskName);
    layout->addWidget(profileLabel);
    layout->addWidget(lstProfiles, 1);
    layout->addLayout(buttons);
    resize(320, 300);
    setFixedSize(size());
}

QString frmNewTask::SelectedProfile() const {
    const QList<QListWidgetItem*> selected = lstProfiles->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text();
}

QString frmNewTask::TaskName() const {
    return txtTaskName->text();
}

// Runs on each change of the name or the selection. The name is not trimmed: a single blank
// already counts as a name.
void frmNewTask::UpdateOk() {
    cmdOk->setEnabled(!txtTaskName->text().isEmpty() && !SelectedProfile().isEmpty());
}

void frmNewTask::reject() {
    lstProfiles->clearSelection();
    txtTaskName->clear();
    QDialog::reject();
}

void frmNewTask::ShowModal() {
    if (CurrentDriver()) {
        CurrentDriver()(*this);
        return;
    }
    // Centres the dialog on the parent's window. With a parent of 1000 x 800 at (100, 100) the
    // centres are (599, 499) and (159, 149), so the 320 x 300 dialog moves to (440, 350).
    if (parentWidget())
        move(parentWidget()->window()->geometry().center() - rect().center());
    exec();
}
