/*
 * Builds the about dialog and tries to launch a desktop system information program from it. The
 * constructor creates the widgets, wires both buttons and nests the layouts, so the dialog is
 * complete once constructed. OK closes it through accept, while the other button calls
 * StartSysInfo, which callers may also use directly for its result. VersionText is static and
 * needs no dialog.
 */
#include "periphery/frmAbout.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>

#include "periphery/AppIcon.h"
#include "periphery/DialogFrame.h"
#include "periphery/SystemInfoTool.h"

namespace {
const QString kTitle = QStringLiteral("KAVELIN");
}

// Each arg call fills the lowest-numbered marker still left, so the order major, minor, patch
// matters: 3, 1 and 7 give "Version 3.1  ( Build 7 )".
QString frmAbout::VersionText() {
    return QStringLiteral("Version %1.%2  ( Build %3 )")
        .arg(KAVELIN_VERSION_MAJOR)
        .arg(KAVELIN_VERSION_MINOR)
        .arg(KAVELIN_VERSION_PATCH);
}

// Widgets take the dialog as parent and are deleted with it; the nested layouts get their owner
// when added to an outer one.
frmAbout::frmAbout(QWidget* parent)
    : QDialog(parent, kDialogFlags) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About ") + kTitle);
    setModal(true);
    KeepDialogOnScreen(*this);

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("picIcon"));
    icon->setPixmap(AppIcon().pixmap(48, 48));
    icon->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    lblTitle = new QLabel(kTitle, this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont bold = lblTitle->font();
    bold.setBold(true);
    // Scales the label's own font instead of fixing a size: 10 points become 16.
    bold.setPointSizeF(bold.pointSizeF() * 1.6);
    lblTitle->setFont(bold);

    lblVersion = new QLabel(VersionText(), this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));

    auto* description = new QLabel(
        QStringLiteral("Measures the round-trip time of an IBM MQ messaging path, point by "
                       "point, with a live graph, a result table and statistics."),
        this);
    description->setWordWrap(true);

    lblDisclaimer = new QLabel(
        QStringLiteral("Copyright \u00A9 the KAVELIN developers. Licensed under the Apache "
                       "License, Version 2.0; provided as is, without warranty of any kind. "
                       "IBM and MQ are trademarks of "
                       "International Business Machines Corporation; KAVELIN is not "
                       "affiliated with or endorsed by IBM."),
        this);
    lblDisclaimer->setObjectName(QStringLiteral("lblDisclaimer"));
    lblDisclaimer->setWordWrap(true);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdOK->setAutoDefault(true);
    cmdSysInfo = new QPushButton(QStringLiteral("&System Info..."), this);
    cmdSysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    // A push button in a dialog is auto-default unless told otherwise and would take over Enter
    // when focused; with this off, Enter still means OK.
    cmdSysInfo->setAutoDefault(false);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdSysInfo, &QPushButton::clicked, this, [this] { StartSysInfo(); });

    auto* text = new QVBoxLayout;
    text->addWidget(lblTitle);
    text->addWidget(lblVersion);
    text->addSpacing(8);
    text->addWidget(description);
    text->addStretch(1);

    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addSpacing(12);
    top->addLayout(text, 1);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdSysInfo);
    buttons->addStretch(1);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblDisclaimer, 1);
    bottom->addSpacing(12);
    bottom->addLayout(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->addLayout(top);
    layout->addSpacing(6);
    layout->addWidget(line);
    layout->addSpacing(6);
    layout->addLayout(bottom);

    // expandedTo takes the larger and boundedTo the smaller value per dimension: a hint of 520 by
    // 300 stays so at first, then becomes 440 by 300.
    setFixedSize(QSize(440, 0).expandedTo(layout->sizeHint()).boundedTo(QSize(440, 1000)));
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

bool frmAbout::StartSysInfo() {
    const QString program = FindSystemInfoProgram();
    // An empty path short-circuits, so nothing is launched without a program. A detached process
    // is not tied to the dialog's lifetime.
    if (!program.isEmpty() && QProcess::startDetached(program, {}))
        return true;
    // Reached both when no program was found and when the launch failed; the box is modal, so
    // false is returned only after it closes.
    QMessageBox::information(this, kTitle,
                             QStringLiteral("System Information Is Unavailable At This Time"));
    return false;
}
