/*
 * Builds a small dialog with an editable list of profile names above OK and Cancel. The buttons
 * only accept or reject; nothing is saved here, and the caller fetches the name through
 * ActiveProfileName().
 */
#include "engine/mainwindow/OptionsPlaceholderDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

OptionsPlaceholderDialog::OptionsPlaceholderDialog(const QString& activeProfile,
                                                   const QStringList& profiles, QWidget* parent)
    : QDialog(parent), cbActiveProfile_(new QComboBox(this)) {
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral("Options"));
    auto* layout = new QVBoxLayout(this);

    cbActiveProfile_->setObjectName(QStringLiteral("cbActiveProfile"));
    cbActiveProfile_->setEditable(true);
    // A typed name is only returned to the caller; Enter does not add it to the list.
    cbActiveProfile_->setInsertPolicy(QComboBox::NoInsert);
    cbActiveProfile_->addItems(profiles);
    // lineEdit() is null until the box is editable, so setEditable(true) must come first.
    cbActiveProfile_->lineEdit()->setMaxLength(50);
    // Must follow addItems(), which selects the first entry of an empty box. A name that is not in
    // the list is shown as well.
    cbActiveProfile_->setCurrentText(activeProfile);
    cbActiveProfile_->setMinimumContentsLength(30);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Active profile:"), cbActiveProfile_);
    layout->addLayout(form);

    auto* text = new QLabel(
        QStringLiteral("A name that is not stored yet makes a profile with the default settings:\n"
                       "the default queue manager and its SYSTEM.DEFAULT.LOCAL.QUEUE.\n"
                       "Profiles are changed with kavelin --import-settings FILE."),
        this);
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QString OptionsPlaceholderDialog::ActiveProfileName() const {
    return cbActiveProfile_->currentText();
}
