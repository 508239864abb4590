#include "engine/mainwindow/OptionsPlaceholderDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

OptionsPlaceholderDialog::OptionsPlaceholderDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral("Options"));
    auto* layout = new QVBoxLayout(this);
    auto* text =
        new QLabel(QStringLiteral("Profiles and settings cannot be edited in this window yet.\n"
                                  "Use kavelin --import-settings FILE to load them."),
                   this);
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}
