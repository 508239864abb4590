#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The about box: name, version, legal notice, and a way to the desktop's
// system information program.
class frmAbout : public QDialog {
    Q_OBJECT
  public:
    explicit frmAbout(QWidget* parent = nullptr);

    // "Version 2.2  ( Build 145 )" for the running build.
    static QString VersionText();

    // Starts the system information program; when there is none, or it does
    // not start, says so in a message box. True when it was started.
    bool StartSysInfo();

  private:
    QLabel* lblTitle = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblDisclaimer = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdSysInfo = nullptr;
};
