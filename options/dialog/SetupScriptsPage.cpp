/*
 * Builds the page that turns two queue manager names and two hosts into a pair of setup scripts.
 * Typing a name updates its short name and its tab caption at once, through signals connected in
 * the constructor, so Fill needs no code of its own for them. The Generate button follows the
 * boxes when one of them loses the focus, and FinishOpening sets it once after Fill. Generating
 * checks the values, fills both script boxes and only then enables saving, which takes the text
 * from those boxes and runs one save dialog for each side.
 */
#include "options/dialog/SetupScriptsPage.h"

#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "options/SetupScripts.h"
#include "periphery/DialogMessages.h"
#include "settings/Paths.h"
#include "settings/WholeFile.h"

namespace {

// The object name matters beyond styling: GenerateScripts finds a refused box by it. The length
// limit cuts text set by code as well as typed text.
QLineEdit* Box(QWidget* parent, const char* name, int maxLength) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setMaxLength(maxLength);
    return box;
}

// Both boxes arrive as children of the page; adding them to this layout makes the group box their
// parent. A search for them from the page must therefore be recursive, as findChild is by default.
QGroupBox* Frame(QWidget* parent, const QString& title, const QString& nameLabel, QLineEdit* name,
                 QLineEdit* host) {
    auto* frame = new QGroupBox(title, parent);
    auto* layout = new QVBoxLayout(frame);
    auto* label = new QLabel(nameLabel, frame);
    label->setBuddy(name);
    layout->addWidget(label);
    layout->addWidget(name);
    label = new QLabel(QStringLiteral("IP-Adress / DNS-name"), frame);
    label->setBuddy(host);
    layout->addWidget(label);
    layout->addWidget(host);
    return frame;
}

// Without wrapping, a long script line stays one line on the screen and scrolls sideways. The
// style hint lets Qt pick another typewriter font where Courier is not installed.
QPlainTextEdit* ScriptBox(QWidget* parent, const char* name) {
    auto* box = new QPlainTextEdit(parent);
    box->setObjectName(QLatin1String(name));
    QFont font(QStringLiteral("Courier"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPointSizeF(9.75);
    box->setFont(font);
    box->setLineWrapMode(QPlainTextEdit::NoWrap);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    return box;
}

// The boxes show LF line ends; the file gets CR LF back on saving.
QString ForBox(const QString& script) {
    // QString::replace changes the string in place, so it works on a copy and leaves the caller's
    // script as it was.
    return QString(script).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

}  // namespace

SetupScriptsPage::SetupScriptsPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("picOptionsFrame1"));
    // The default runs the dialog modally. Cancelling gives an empty string, and so does value(0)
    // on an empty selection, so SaveScript has one case to test for.
    runSaveDialog = [](QFileDialog& dialog) {
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };

    txtLocalQM = Box(this, "txtLocalQM", 48);
    txtLocalIP = Box(this, "txtLocalIP", 50);
    txtRemoteQM = Box(this, "txtRemoteQM", 48);
    txtRemoteIP = Box(this, "txtRemoteIP", 50);
    auto* local = Frame(this, QStringLiteral("Local"), QStringLiteral("QueueManager"), txtLocalQM,
                        txtLocalIP);
    auto* remote =
        Frame(this, QStringLiteral("Remote"), QStringLiteral("QManager"), txtRemoteQM, txtRemoteIP);

    ckAcceptQM = new QCheckBox(
        QStringLiteral("Use first 7 chars of QueueManager names to generate channelnames"), this);
    ckAcceptQM->setObjectName(QStringLiteral("ckAcceptQM"));
    ckAcceptQM->setChecked(true);
    txtLQM = Box(this, "txtLQM", kShortNameLength);
    txtRQM = Box(this, "txtRQM", kShortNameLength);
    lLQM = new QLabel(QStringLiteral("Local"), this);
    lLQM->setObjectName(QStringLiteral("lLQM"));
    lRQM = new QLabel(QStringLiteral("Remote"), this);
    lRQM->setObjectName(QStringLiteral("lRQM"));
    // The width is that of the longest short name in the wide letter W, with two more letters as
    // room for the box's own frame.
    for (QLineEdit* box : {txtLQM, txtRQM})
        box->setMaximumWidth(
            box->fontMetrics().horizontalAdvance(QString(kShortNameLength + 2, 'W')));
    // Matches the check box, which starts checked. setChecked does not emit clicked, so the
    // handler below would not do this.
    EnableShortNames(false);
    auto* shortNames = new QHBoxLayout;
    shortNames->addWidget(lLQM);
    shortNames->addWidget(txtLQM);
    shortNames->addSpacing(12);
    shortNames->addWidget(lRQM);
    shortNames->addWidget(txtRQM);
    shortNames->addStretch(1);

    tsScripts = new QTabWidget(this);
    tsScripts->setObjectName(QStringLiteral("tsScripts"));
    txtScript[0] = ScriptBox(tsScripts, "txtScript0");
    txtScript[1] = ScriptBox(tsScripts, "txtScript1");
    tsScripts->addTab(txtScript[0], InitialScriptTabCaption(ScriptSide::Local));
    tsScripts->addTab(txtScript[1], InitialScriptTabCaption(ScriptSide::Remote));
    // The captions change with the queue manager names; these keys stay as they are set here.
    tsScripts->tabBar()->setTabData(0, QStringLiteral("keyLocal"));
    tsScripts->tabBar()->setTabData(1, QStringLiteral("keyRemote"));
    tsScripts->setCurrentIndex(0);

    cmdSaveScripts = new QPushButton(QStringLiteral("Save Scripts"), this);
    cmdSaveScripts->setObjectName(QStringLiteral("cmdSaveScripts"));
    cmdSaveScripts->setEnabled(false);
    // Inside a dialog a push button is an auto-default button unless told otherwise, and would
    // take over Enter while it has the focus.
    cmdSaveScripts->setAutoDefault(false);
    cmdGenerateScript = new QPushButton(QStringLiteral("Generate Scripts"), this);
    cmdGenerateScript->setObjectName(QStringLiteral("cmdGenerateScript"));
    cmdGenerateScript->setEnabled(false);
    cmdGenerateScript->setAutoDefault(false);

    auto* frames = new QHBoxLayout;
    frames->addWidget(local, 1);
    frames->addWidget(remote, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdSaveScripts);
    buttons->addWidget(cmdGenerateScript);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(frames);
    layout->addWidget(ckAcceptQM);
    layout->addLayout(shortNames);
    layout->addWidget(tsScripts, 1);
    layout->addLayout(buttons);

    // textChanged also fires for setText, so values stored by Fill take this path too. A later
    // change of the name replaces whatever the short name box held.
    connect(txtLocalQM, &QLineEdit::textChanged, this, [this](const QString& name) {
        txtLQM->setText(ShortName(name));
        tsScripts->setTabText(0, ScriptTabCaption(ScriptSide::Local, name));
    });
    connect(txtRemoteQM, &QLineEdit::textChanged, this, [this](const QString& name) {
        txtRQM->setText(ShortName(name));
        tsScripts->setTabText(1, ScriptTabCaption(ScriptSide::Remote, name));
    });
    // clicked reports only the user's clicks. Code that calls setChecked must call
    // EnableShortNames itself.
    connect(ckAcceptQM, &QCheckBox::clicked, this,
            [this](bool checked) { EnableShortNames(!checked); });
    connect(cmdGenerateScript, &QPushButton::clicked, this, [this] { GenerateScripts(); });
    connect(cmdSaveScripts, &QPushButton::clicked, this, [this] { SaveScripts(); });
    for (QLineEdit* box : {txtLocalQM, txtRemoteQM, txtLocalIP, txtRemoteIP})
        box->installEventFilter(this);
}

// Relies on the connections made in the constructor. Setting an empty text into an empty box emits
// no textChanged, so a side without a stored name keeps its initial tab caption.
void SetupScriptsPage::Fill(const AppSettings& working) {
    txtLocalQM->setText(working.LocalQueueManager.trimmed());
    txtRemoteQM->setText(working.RemoteQueueManager.trimmed());
    txtLocalIP->setText(working.LocalIP.trimmed());
    txtRemoteIP->setText(working.RemoteIP.trimmed());
}

// Only these values are kept. The short names and the scripts are not written to the settings.
void SetupScriptsPage::Read(AppSettings& working) const {
    working.LocalQueueManager = txtLocalQM->text();
    working.RemoteQueueManager = txtRemoteQM->text();
    working.LocalIP = txtLocalIP->text();
    working.RemoteIP = txtRemoteIP->text();
}

// Must come after Fill: setting the texts causes no FocusOut, so without this call the button
// would stay disabled although the stored values are complete.
void SetupScriptsPage::FinishOpening() {
    EnableGenerateButton();
}

void SetupScriptsPage::EnableGenerateButton() {
    cmdGenerateScript->setEnabled(GenerateAllowed(txtLocalQM->text(), txtRemoteQM->text(),
                                                  txtLocalIP->text(), txtRemoteIP->text()));
}

// The state is worked out when a box is left, not at each key. The event is only observed: the
// base class returns false, so the box still handles its own loss of focus.
bool SetupScriptsPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut)
        EnableGenerateButton();
    return QWidget::eventFilter(watched, event);
}

// Disabled boxes still accept setText, so the short names keep following the queue manager names
// while the user cannot edit them.
void SetupScriptsPage::EnableShortNames(bool enabled) {
    txtLQM->setEnabled(enabled);
    txtRQM->setEnabled(enabled);
    lLQM->setEnabled(enabled);
    lRQM->setEnabled(enabled);
}

// An enabled button does not mean that the values are accepted, so they are checked again here,
// with empty ones refused. A refusal leaves the scripts and the Save button as they were.
void SetupScriptsPage::GenerateScripts() {
    if (const auto problem =
            SetupScriptValuesProblem(txtLocalQM->text(), txtRemoteQM->text(), txtLocalIP->text(),
                                     txtRemoteIP->text(), EmptyValue::Refused)) {
        DialogMessages::Inform(this, problem->message);
        // The problem names its box by object name, so a renamed box would still get the message
        // but no focus.
        if (auto* box = findChild<QLineEdit*>(problem->control))
            box->setFocus();
        return;
    }
    // The order counts, as all six are strings and a swap would still compile: names, hosts, short
    // names, each time local before remote.
    const SetupScriptTexts texts =
        GenerateSetupScripts({txtLocalQM->text(), txtRemoteQM->text(), txtLocalIP->text(),
                              txtRemoteIP->text(), txtLQM->text(), txtRQM->text()});
    // Index 0 is local and 1 is remote, the same order as the tabs.
    txtScript[0]->setPlainText(ForBox(texts.local));
    txtScript[1]->setPlainText(ForBox(texts.remote));
    cmdSaveScripts->setEnabled(true);
}

// The two saves are independent: cancelling or failing the local one still brings up the dialog
// for the remote one. Edits made in the script boxes are saved with them.
void SetupScriptsPage::SaveScripts() {
    SaveScript(QStringLiteral("local"), txtLocalQM->text(), txtScript[0]->toPlainText());
    SaveScript(QStringLiteral("remote"), txtRemoteQM->text(), txtScript[1]->toPlainText());
}

// `side` serves only the error message; the suggested file name comes from the queue manager.
void SetupScriptsPage::SaveScript(const QString& side, const QString& queueManager,
                                  const QString& text) {
    QFileDialog dialog(window(), QStringLiteral("Save"), DataFolder());
    dialog.setObjectName(QStringLiteral("dlgSave"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("All Files (*)"));
    // Added to a typed name that has no suffix: "setup" becomes "setup.tst".
    dialog.setDefaultSuffix(QStringLiteral("tst"));
    dialog.selectFile(SetupScriptFileName(queueManager));
    const QString path = runSaveDialog(dialog);
    // Cancelled: nothing is written and no message appears.
    if (path.isEmpty())
        return;
    // An empty result means that the file was written; anything else is the reason shown to the
    // user.
    const QString error = WriteWholeFile(path, SetupScriptFileBytes(text));
    if (!error.isEmpty())
        DialogMessages::Inform(this,
                               QStringLiteral("The %1 script could not be saved:\n%2").arg(side, error));
}
