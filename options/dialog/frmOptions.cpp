/*
 * Puts the pages, OK and Cancel together and moves the settings between the pages and a
 * SettingsEditor. Opening fills the pages from the editor's working copy; OK hands the page values
 * back to the editor, which may refuse them, and the dialog closes only when it does not. While a
 * profile panel is open, the disabled buttons also serve as the flag that makes Ok and reject do
 * nothing.
 */
#include "options/dialog/frmOptions.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "options/dialog/GuiPage.h"
#include "options/dialog/MailPage.h"
#include "options/dialog/NetworkPage.h"
#include "options/dialog/NetworkTools.h"
#include "options/dialog/OptionsPages.h"
#include "options/dialog/ProfilesPage.h"
#include "options/dialog/SetupScriptsPage.h"
#include "options/dialog/Twips.h"
#include "periphery/DialogFrame.h"
#include "periphery/DialogMessages.h"
#include "scheduling/page/SchedulingPage.h"

// The profiles page must exist before BuildFrame, which adds it as a tab and connects to its
// network page. Open comes last because it fills every page.
frmOptions::frmOptions(AppSettings& settings, ProfileSettings& activeProfile, QWidget* parent)
    : QDialog(parent, kDialogFlags),
      editor_(settings),
      process_(settings) {
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral("Options"));
    setModal(true);
    KeepDialogOnScreen(*this);
    pageProfiles_ = new ProfilesPage(settings, activeProfile, this);
    BuildFrame();
    Open();
}

void frmOptions::BuildFrame() {
    tsOptions = new QTabWidget(this);
    tsOptions->setObjectName(QStringLiteral("tsOptions"));
    pageSetupFiles_ = new SetupScriptsPage(this);
    pageScheduling_ = new SchedulingPage(this);
    pageMail_ = new MailPage(this);
    tsOptions->addTab(pageProfiles_, QStringLiteral("Profiles"));
    tsOptions->addTab(pageSetupFiles_, QStringLiteral("Generate Setup Files"));
    tsOptions->addTab(pageScheduling_, QStringLiteral("Scheduling"));
    tsOptions->addTab(pageMail_, QStringLiteral("Mail"));

    cmdOk = new QPushButton(QStringLiteral("&Ok"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdOk->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    // Keeps Enter on OK even while Cancel has the focus.
    cmdCancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    // Twips(120) is (120 + 7) / 15, so 8 pixels.
    layout->setContentsMargins(Twips(120), Twips(120), Twips(120), Twips(120));
    layout->addWidget(tsOptions, 1);
    layout->addLayout(buttons);

    connect(cmdOk, &QPushButton::clicked, this, [this] { Ok(); });
    connect(cmdCancel, &QPushButton::clicked, this, &frmOptions::reject);
    connect(pageProfiles_, &ProfilesPage::panelOpened, this, &frmOptions::PanelOpened);
    // The address is read at the moment it is asked for, so one typed but not yet stored counts.
    pageProfiles_->SetDefaultAddressSource([this] { return pageMail_->DefaultAddressText(); });
    connect(pageProfiles_->Network(), &NetworkPage::testPingRequested, this,
            [this](const QString& host, const QString& ttl, const QString& timeout, int32_t size) {
                RunTestPing(this, host, ttl, timeout, size);
            });
    connect(pageProfiles_->Network(), &NetworkPage::tracerouteRequested, this,
            [this](const QString& host) { RunTraceroute(this, host); });
}

// The editor opens first, since the working copy and the mail values come from it. The setup files
// page is finished only after it has been filled.
void frmOptions::Open() {
    // The size lists and the column list are filled as the pages are built.
    editor_.Open();
    FillSetupFiles(editor_.WorkingCopy());
    pageMail_->Fill(editor_.MailFill());
    tsOptions->setCurrentIndex(int(OptionsPage::Profiles));
    pageProfiles_->Open();
    SchedulingStartupCheck();
    // The designed size is 544 by 474 pixels, and each side grows to the layout's minimum where
    // that is larger: a minimum of 600 by 400 gives 600 by 474.
    const QSize designed(Twips(8160), Twips(7110));
    setFixedSize(designed.expandedTo(minimumSizeHint()));
    FinishSetupFiles();
    pageProfiles_->Gui()->RedrawPreview();
}

void frmOptions::FillSetupFiles(const AppSettings& working) { pageSetupFiles_->Fill(working); }

void frmOptions::ReadSetupFiles(AppSettings& working) const { pageSetupFiles_->Read(working); }

void frmOptions::FinishSetupFiles() { pageSetupFiles_->FinishOpening(); }

void frmOptions::SchedulingStartupCheck() { pageScheduling_->StartupCheck(); }

// Only the tab bar is disabled, not the tab widget, so the page holding the panel stays usable.
// Disabling Cancel also blocks Esc and the close button, as reject tests it.
void frmOptions::PanelOpened(bool open) {
    tsOptions->tabBar()->setEnabled(!open);
    cmdOk->setEnabled(!open);
    cmdCancel->setEnabled(!open);
}

// The copy has to come before the move, which may leave `guard` empty.
void frmOptions::SetResultsGuard(std::function<bool()> guard) {
    resultsGuard_ = guard;
    pageProfiles_->SetResultsGuard(std::move(guard));
}

// The results guard is asked only if the active profile differs, and before the editor is given
// anything, so a no leaves the dialog and the settings untouched. Names are compared trimmed:
// "Test " and "Test" count as the same profile. Without a guard there is no question.
void frmOptions::Ok() {
    if (!cmdOk->isEnabled())
        return;
    // Another active profile clears the results when the dialog has closed.
    if (pageProfiles_->ActiveLabel().trimmed() != process_.ActiveProfile.trimmed() &&
        resultsGuard_ && !resultsGuard_())
        return;
    const auto refusal = editor_.Ok(pageProfiles_->ActiveLabel(), pageMail_->Read(),
                                    [this](AppSettings& working) { ReadSetupFiles(working); });
    if (refusal) {
        DialogMessages::Inform(this, refusal->message);
        // A refusal may name no box. The test is needed because findChild with a null name matches
        // any line edit.
        auto* control =
            refusal->control.isEmpty() ? nullptr : findChild<QLineEdit*>(refusal->control);
        if (control) {
            // The page that holds the box: the Mail page or the setup files.
            for (int i = 0; i < tsOptions->count(); ++i) {
                // Brings the page with the box to the front first, as the focus would not be seen
                // on a hidden page.
                if (tsOptions->widget(i)->isAncestorOf(control))
                    tsOptions->setCurrentIndex(i);
            }
            control->setFocus();
        }
        return;
    }
    accept();
}

// QDialog sends Esc and the close button here as well. Returning early leaves the dialog visible,
// and Qt then ignores the close.
void frmOptions::reject() {
    if (!cmdCancel->isEnabled())
        return;
    editor_.Cancel();
    QDialog::reject();
}
