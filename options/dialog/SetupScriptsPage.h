#pragma once

#include <functional>

#include <QString>
#include <QWidget>

#include "settings/AppSettings.h"

class QCheckBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

// The "Generate Setup Files" page of the options dialog: the queue manager
// names and hosts of both sides, the short names of the channels, the two
// generated scripts and the buttons that generate and save them.
class SetupScriptsPage : public QWidget {
    Q_OBJECT
  public:
    explicit SetupScriptsPage(QWidget* parent);

    // Opening: the four stored values, trimmed, into their boxes; a name that
    // is not empty sets its short name and tab caption.
    void Fill(const AppSettings& working);
    // OK: the four boxes, as typed, into the working copy.
    void Read(AppSettings& working) const;
    // The last step of opening.
    void FinishOpening();

    // Generate Scripts is enabled when all four boxes hold a character.
    void EnableGenerateButton();

    // Shows a prepared save dialog and returns the chosen path, "" when cancelled.
    // Tests replace it to answer without a window.
    std::function<QString(QFileDialog& dialog)> runSaveDialog;

    QLineEdit* txtLocalQM;
    QLineEdit* txtLocalIP;
    QLineEdit* txtRemoteQM;
    QLineEdit* txtRemoteIP;
    QCheckBox* ckAcceptQM;
    QLabel* lLQM;
    QLineEdit* txtLQM;
    QLabel* lRQM;
    QLineEdit* txtRQM;
    QTabWidget* tsScripts;
    QPlainTextEdit* txtScript[2];
    QPushButton* cmdSaveScripts;
    QPushButton* cmdGenerateScript;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The user types own short names while the check box is unchecked.
    void EnableShortNames(bool enabled);
    void GenerateScripts();
    void SaveScripts();
    void SaveScript(const QString& side, const QString& queueManager, const QString& text);
};
