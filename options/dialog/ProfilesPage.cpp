#include "options/dialog/ProfilesPage.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedLayout>
#include <QTabWidget>
#include <QVBoxLayout>

#include "options/dialog/GuiPage.h"
#include "options/dialog/MessageDataPage.h"
#include "options/dialog/NetworkPage.h"
#include "options/dialog/NotificationPage.h"
#include "options/dialog/PageWidgets.h"
#include "options/dialog/QueueSettingsPage.h"
#include "periphery/DialogMessages.h"

ProfilesPage::ProfilesPage(AppSettings& processSettings, ProfileSettings& activeProfile,
                           QWidget* parent)
    : QWidget(parent), process_(processSettings), editor_(processSettings, activeProfile) {
    setObjectName(QStringLiteral("picOptionsFrame0"));
    stack_ = new QStackedLayout;
    // The list has to be built first: ShowState picks the layers by index, 0 for the list and 1
    // for the panel, and the index is the order in which they are added.
    BuildList();
    BuildPanel();

    auto* label = new QLabel(QStringLiteral("Active Profile : "), this);
    lActiveProfile = new QLabel(this);
    lActiveProfile->setObjectName(QStringLiteral("lActiveProfile"));
    QFont bold = lActiveProfile->font();
    bold.setBold(true);
    label->setFont(bold);
    lActiveProfile->setFont(bold);
    lActiveProfile->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    lActiveProfile->setMinimumWidth(220);
    auto* active = new QHBoxLayout;
    active->addWidget(label);
    active->addWidget(lActiveProfile);
    active->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(stack_, 1);
    layout->addLayout(active);
}

void ProfilesPage::BuildList() {
    auto* page = new QWidget(this);
    lstProfiles = new QListWidget(page);
    lstProfiles->setObjectName(QStringLiteral("lstProfiles"));
    lstProfiles->setToolTip(QStringLiteral("Double-click to open profile..."));
    cmdAddNewProfile = NewButton(page, "cmdAddNewProfile", QStringLiteral("Add New"));
    cmdAddNewProfile->setToolTip(QStringLiteral("Adds a new profile"));
    cmdEditProfile = NewButton(page, "cmdEditProfile", QStringLiteral("Edit"));
    cmdDeleteProfile = NewButton(page, "cmdDeleteProfile", QStringLiteral("Delete"));
    cmdDeleteProfile->setToolTip(QStringLiteral("Deletes the selected profile"));
    cmdCopyProfile = NewButton(page, "cmdCopyProfile", QStringLiteral("Copy"));
    cmdCopyProfile->setToolTip(QStringLiteral("Copies the selected profile"));
    cmdSetActiveProfile = NewButton(page, "cmdSetActiveProfile", QStringLiteral("Set Active"));
    cmdSetActiveProfile->setToolTip(QStringLiteral("Sets the selected profile as active"));

    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {cmdAddNewProfile, cmdEditProfile, cmdDeleteProfile, cmdCopyProfile,
                           cmdSetActiveProfile}) {
        b->setMinimumWidth(100);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(NewLabel(page, QStringLiteral("Profiles"), lstProfiles), 0, 0);
    grid->addWidget(lstProfiles, 1, 0);
    grid->addLayout(buttons, 1, 1);
    stack_->addWidget(page);

    connect(lstProfiles, &QListWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });
    // A double-click takes the same path as the Edit button; the row itself is not passed on,
    // because the editor already has it from SelectionChanged.
    connect(lstProfiles, &QListWidget::itemDoubleClicked, this,
            [this] { OpenWith(&ProfileEditor::Edit); });
    connect(cmdAddNewProfile, &QPushButton::clicked, this,
            [this] { OpenWith(&ProfileEditor::AddNew); });
    connect(cmdEditProfile, &QPushButton::clicked, this,
            [this] { OpenWith(&ProfileEditor::Edit); });
    connect(cmdCopyProfile, &QPushButton::clicked, this,
            [this] { OpenWith(&ProfileEditor::Copy); });
    connect(cmdDeleteProfile, &QPushButton::clicked, this, [this] { Delete(); });
    connect(cmdSetActiveProfile, &QPushButton::clicked, this, [this] { SetActive(); });
}

void ProfilesPage::BuildPanel() {
    picProfileBaseFrame = new QWidget(this);
    picProfileBaseFrame->setObjectName(QStringLiteral("picProfileBaseFrame"));
    txtProfileName = NewTextBox(picProfileBaseFrame, "txtProfileName", 50);
    tsProfiles = new QTabWidget(picProfileBaseFrame);
    tsProfiles->setObjectName(QStringLiteral("tsProfiles"));
    queue_ = new QueueSettingsPage(tsProfiles);
    messageData_ = new MessageDataPage(tsProfiles);
    gui_ = new GuiPage(tsProfiles);
    notification_ = new NotificationPage(tsProfiles);
    network_ = new NetworkPage(tsProfiles);
    tsProfiles->addTab(queue_, QStringLiteral("Queue Settings"));
    tsProfiles->addTab(messageData_, QStringLiteral("Message Data"));
    tsProfiles->addTab(gui_, QStringLiteral("GUI"));
    tsProfiles->addTab(notification_, QStringLiteral("Notification"));
    tsProfiles->addTab(network_, QStringLiteral("Network"));
    cmdSaveProfile = NewButton(picProfileBaseFrame, "cmdSaveProfile", QStringLiteral("Save"));
    cmdCancelProfile = NewButton(picProfileBaseFrame, "cmdCancelProfile", QStringLiteral("Cancel"));

    auto* name = new QHBoxLayout;
    name->addWidget(
        NewLabel(picProfileBaseFrame, QStringLiteral("Profile Name : "), txtProfileName));
    name->addWidget(txtProfileName, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdSaveProfile);
    buttons->addWidget(cmdCancelProfile);
    auto* layout = new QVBoxLayout(picProfileBaseFrame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(name);
    layout->addWidget(tsProfiles, 1);
    layout->addLayout(buttons);
    stack_->addWidget(picProfileBaseFrame);

    // The pages get functions instead of values, so they read the state at the moment they ask.
    // That lets SetDefaultAddressSource be called after construction; until then the address is an
    // empty string.
    notification_->SetSources({[this] { return defaultAddress_ ? defaultAddress_() : QString(); },
                               [this] { return process_.UseProfileNameAsSubject; },
                               [this] { return txtProfileName->text(); }});
    // Keeps the Network page independent of the Message Data page: it receives a small copy of the
    // current choice each time it asks, and the connection below tells it when a size is chosen.
    network_->SetMessageChoiceSource([this] {
        return NetworkPage::MessageChoice{messageData_->DataFromFile(),
                                          messageData_->MessageSizeIndex(),
                                          messageData_->MessageSizeBytes()};
    });
    connect(messageData_, &MessageDataPage::messageSizeChosen, network_,
            &NetworkPage::MessageSizeChosen);
    // textEdited fires for typing only, not for setText, so FillPanel can show a name without the
    // editor taking it for user input. ShowState follows each keystroke because the name can
    // change whether Save is enabled.
    connect(txtProfileName, &QLineEdit::textEdited, this, [this](const QString& text) {
        editor_.NameTyped(text);
        ShowState();
    });
    connect(cmdSaveProfile, &QPushButton::clicked, this, [this] { Save(); });
    connect(cmdCancelProfile, &QPushButton::clicked, this, [this] { CancelPanel(); });
}

void ProfilesPage::SetDefaultAddressSource(std::function<QString()> source) {
    defaultAddress_ = std::move(source);
}

void ProfilesPage::Open() {
    editor_.Open();
    ShowList();
    ShowState();
}

void ProfilesPage::ShowList() {
    // Clearing and refilling would otherwise emit itemSelectionChanged and pass passing row
    // numbers to the editor through SelectionChanged. Only the list widget's own signals are
    // blocked; its model still updates the view.
    const QSignalBlocker quiet(lstProfiles);
    lstProfiles->clear();
    lstProfiles->addItems(editor_.Profiles());
    // No row is left current, so the user has to choose a profile again after each refill.
    lstProfiles->setCurrentRow(-1);
}

// Has to follow each call that may change the editor's state, since the widgets hold no rules of
// their own and would go on showing the old state.
void ProfilesPage::ShowState() {
    const ProfileEditor::Buttons& b = editor_.ButtonStates();
    lstProfiles->setEnabled(b.list);
    cmdAddNewProfile->setEnabled(b.addNew);
    cmdEditProfile->setEnabled(b.edit);
    cmdDeleteProfile->setEnabled(b.del);
    cmdCopyProfile->setEnabled(b.copy);
    cmdSetActiveProfile->setEnabled(b.setActive);
    lActiveProfile->setText(editor_.ActiveLabel());
    cmdSaveProfile->setEnabled(editor_.SaveEnabled());
    txtProfileName->setEnabled(editor_.NameBoxEnabled());
    const bool open = PanelOpen();
    stack_->setCurrentIndex(open ? 1 : 0);
    // The signal is sent on a change only. ShowState also runs for each typed letter of the name,
    // and the first Open with a closed panel sends nothing because panelShown_ starts as false.
    if (open != panelShown_) {
        panelShown_ = open;
        Q_EMIT panelOpened(open);
    }
}

void ProfilesPage::SelectionChanged() {
    const QList<QListWidgetItem*> selected = lstProfiles->selectedItems();
    // An emptied selection is not reported, so the editor keeps the row it was last given.
    if (selected.isEmpty())
        return;
    editor_.Select(lstProfiles->row(selected.constFirst()));
    ShowState();
}

// AddNew, Edit and Copy share one signature, so a member pointer selects the action and the steps
// around it stay the same. A returned message means that the action was refused: it is shown, and
// the panel is neither filled nor brought up.
void ProfilesPage::OpenWith(std::optional<QString> (ProfileEditor::*open)(int)) {
    if (const auto message = (editor_.*open)(network_->BufferSizeIndex())) {
        DialogMessages::Inform(this, *message);
        return;
    }
    tsProfiles->setCurrentIndex(int(ProfilePage::QueueSettings));
    // Runs before the focus test below, because it is ShowState that enables or disables the name
    // box and brings the panel to the front.
    ShowState();
    FillPanel(editor_.Form());
    if (txtProfileName->isEnabled())
        txtProfileName->setFocus();
}

void ProfilesPage::FillPanel(const ProfileForm& form) {
    queue_->Fill(form);
    messageData_->Fill(form);
    gui_->Fill(form);
    notification_->Fill(form);
    network_->Fill(form);
    txtProfileName->setText(form.profileName);
}

// Starts from a default form, not from the one the editor supplied, so a field that no page writes
// keeps its default value. A new field in the form therefore needs a line in both the Fill and the
// Read of some page.
ProfileForm ProfilesPage::ReadPanel() const {
    ProfileForm form;
    form.profileName = txtProfileName->text();
    queue_->Read(form);
    messageData_->Read(form);
    gui_->Read(form);
    notification_->Read(form);
    network_->Read(form);
    return form;
}

void ProfilesPage::Save() {
    const ProfileForm form = ReadPanel();
    if (const auto replaced = editor_.ReplacedProfile(form)) {
        if (!DialogMessages::AskYesNo(
                this, QStringLiteral("Save Profile"),
                QStringLiteral("A profile named \"%1\" exists already. Replace it with this one?")
                    .arg(*replaced))) {
            txtProfileName->setFocus();
            return;
        }
    }
    if (const auto problem = editor_.Save(form)) {
        DialogMessages::Inform(this, problem->message);
        if (!problem->control.isEmpty()) {
            tsProfiles->setCurrentIndex(int(problem->page));
            if (auto* control = findChild<QWidget*>(problem->control))
                control->setFocus();
        }
        return;
    }
    ShowList();
    ShowState();
}

void ProfilesPage::CancelPanel() {
    editor_.CancelPanel();
    ShowList();
    ShowState();
}

void ProfilesPage::Delete() {
    const int row = editor_.Selected();
    const bool active =
        row >= 0 && editor_.Profiles()[row].trimmed() == process_.ActiveProfile.trimmed();
    const auto message = editor_.Delete([this, active](const QString& title, const QString& text) {
        // Without its active profile the window clears its results.
        return DialogMessages::AskOkCancel(this, title, text) &&
               (!active || !resultsGuard_ || resultsGuard_());
    });
    ShowList();
    ShowState();
    if (message)
        DialogMessages::Inform(this, *message);
}

void ProfilesPage::SetActive() {
    if (const auto message = editor_.SetActive())
        DialogMessages::Inform(this, *message);
    // The set of profiles is not reloaded here, so the list keeps its selection; the active label
    // and the buttons are updated even after a message.
    ShowState();
}
