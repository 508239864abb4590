#include "options/dialog/GuiPage.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "options/ResultColumnList.h"
#include "options/dialog/ColorPreviewBox.h"
#include "options/dialog/ColorSwatch.h"
#include "options/dialog/FocusLeaveCheck.h"
#include "options/dialog/PageWidgets.h"
#include "options/dialog/StandardDialogs.h"
#include "periphery/DialogMessages.h"

namespace {

ColorSwatch* NewSwatch(QWidget* parent, const char* name) {
    auto* swatch = new ColorSwatch(parent);
    swatch->setObjectName(QLatin1String(name));
    swatch->setFixedSize(36, 20);
    return swatch;
}

}  // namespace

GuiPage::GuiPage(QWidget* parent) : QWidget(parent), chooseColor(ChooseColor) {
    setObjectName(QStringLiteral("pageGui"));
    txtNoOfConnects = NewNumberBox(this, "txtNoOfConnects", 4);
    txtNoShownIntervals = NewNumberBox(this, "txtNoShownIntervals", 2);
    txtNoShownIntervals->setToolTip(QStringLiteral("Number of measure points to show in window."));
    txtInterval = NewNumberBox(this, "txtInterval", 9);
    txtInterval->setToolTip(QStringLiteral("Time to wait between two measurepoints."));
    for (QLineEdit* number : {txtNoOfConnects, txtNoShownIntervals, txtInterval})
        number->setMaximumWidth(80);
    OnFocusLeave(txtNoOfConnects, [this] { CheckBox(txtNoOfConnects, CheckedBox::NoOfConnects); });
    OnFocusLeave(txtNoShownIntervals,
                 [this] { CheckBox(txtNoShownIntervals, CheckedBox::NoShownIntervals); });
    OnFocusLeave(txtInterval, [this] { CheckBox(txtInterval, CheckedBox::Interval); });

    lstVisibleResults = new QListWidget(this);
    lstVisibleResults->setObjectName(QStringLiteral("lstVisibleResults"));
    for (const QString& caption : ResultColumnCaptions()) {
        auto* item = new QListWidgetItem(caption, lstVisibleResults);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Unchecked);
    }

    ckAutoSaveResult =
        NewCheckBox(this, "ckAutoSaveResult", QStringLiteral("Autosave resultlist every"));
    txtAutoSaveNo = NewNumberBox(this, "txtAutoSaveNo", 5);
    txtAutoSaveNo->setMaximumWidth(50);
    connect(ckAutoSaveResult, &QCheckBox::toggled, txtAutoSaveNo, &QWidget::setEnabled);
    txtAutoSaveNo->setEnabled(false);

    auto* colors = new QGroupBox(QStringLiteral("Color Settings"), this);
    colors->setObjectName(QStringLiteral("frColorSettings"));
    picForeColor = NewSwatch(colors, "picForeColor");
    picGridColor = NewSwatch(colors, "picGridColor");
    picBackColor = NewSwatch(colors, "picBackColor");
    picScaleTextColor = NewSwatch(colors, "picScaleTextColor");
    picExample = new ColorPreviewBox(colors);
    picExample->setObjectName(QStringLiteral("picExample"));
    cmdResetColors = NewButton(colors, "cmdResetColors", QStringLiteral("Reset Colors"));
    // The new-record colours.
    connect(cmdResetColors, &QPushButton::clicked, this, [this] { ShowColors(GraphColors{}); });
    auto* swatches = new QGridLayout;
    int row = 0;
    for (auto [swatch, caption] :
         {std::pair{picForeColor, "Fore Color"}, std::pair{picGridColor, "Grid Color"},
          std::pair{picBackColor, "Back Color"},
          std::pair{picScaleTextColor, "Scale Text Color"}}) {
        swatches->addWidget(swatch, row, 0);
        swatches->addWidget(NewLabel(colors, QLatin1String(caption)), row, 1);
        ++row;
        connect(swatch, &ColorSwatch::changeRequested, this, [this, s = swatch] { ChangeColor(s); });
    }
    auto* preview = new QVBoxLayout;
    preview->addWidget(picExample, 0, Qt::AlignHCenter);
    preview->addWidget(cmdResetColors);
    auto* colorLayout = new QHBoxLayout(colors);
    colorLayout->addLayout(swatches);
    colorLayout->addStretch(1);
    colorLayout->addLayout(preview);

    auto* numbers = new QGridLayout;
    numbers->addWidget(NewLabel(this, QStringLiteral("# Measurement points"), txtNoOfConnects), 0,
                       0);
    numbers->addWidget(txtNoOfConnects, 0, 1);
    numbers->addWidget(
        NewLabel(this, QStringLiteral("Visible measure points"), txtNoShownIntervals), 1, 0);
    numbers->addWidget(txtNoShownIntervals, 1, 1);
    numbers->addWidget(NewLabel(this, QStringLiteral("Wait interval (ms)"), txtInterval), 2, 0);
    numbers->addWidget(txtInterval, 2, 1);
    auto* autosave = new QHBoxLayout;
    autosave->addWidget(ckAutoSaveResult);
    autosave->addWidget(txtAutoSaveNo);
    autosave->addWidget(NewLabel(this, QStringLiteral("measurement.")));
    autosave->addStretch(1);
    auto* left = new QVBoxLayout;
    left->addLayout(numbers);
    left->addLayout(autosave);
    left->addWidget(colors);
    left->addStretch(1);

    auto* right = new QVBoxLayout;
    right->addWidget(NewLabel(this, QStringLiteral("Visible result columns"), lstVisibleResults));
    right->addWidget(lstVisibleResults, 1);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 3);
    layout->addLayout(right, 2);

    ShowColors(GraphColors{});
}

// Runs after the focus change is over. Suppose box A is refused after the user moved to B: A is
// marked and takes the focus, which makes B lose it, and B's own check then finds the mark on A
// and returns. The mark stays until A is left again.
void GuiPage::CheckBox(QLineEdit* box, CheckedBox which) {
    // Taking the focus back leaves another box: that is not the user leaving
    // it, and two refused boxes would otherwise pass the focus on for ever.
    if (takingFocusBack_ && takingFocusBack_ != box)
        return;
    // The marked box itself is being left now, or none was marked, so from here on a refusal can
    // mark a new one.
    takingFocusBack_ = nullptr;
    QTabWidget* tabs = PanelTabs();
    // Inside a tab widget the box is also hidden when the user merely chose another page, and then
    // it must still be checked. That is why the visibility of the tabs decides, and that of the
    // box only when there are none.
    if (tabs ? !tabs->isVisible() : !box->isVisible())
        return;  // the panel was closed: nothing is saved, nothing to check
    const auto message = CheckOnLeave(which, box->text());
    if (!message)
        return;
    DialogMessages::Inform(this, *message);
    box->clear();
    // Set before setFocus below, since the check of the box that loses the focus has to find the
    // mark.
    takingFocusBack_ = box;
    // A box on a hidden page cannot take the focus, so its page is brought to the front first.
    if (tabs)
        tabs->setCurrentWidget(this);  // left by choosing another page
    box->setFocus(Qt::OtherFocusReason);
}

// Walks up the parents to the nearest tab widget. The result is null when the page stands outside
// one, and CheckBox allows for that.
QTabWidget* GuiPage::PanelTabs() const {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* tabs = qobject_cast<QTabWidget*>(w))
            return tabs;
    }
    return nullptr;
}

GraphColors GuiPage::SwatchColors() const {
    // Filled by position in the order fore, grid, back, scale; Fill passes its colours in the same
    // order.
    return {picForeColor->Color(), picGridColor->Color(), picBackColor->Color(),
            picScaleTextColor->Color()};
}

void GuiPage::RedrawPreview() {
    picExample->Redraw(SwatchColors());
}

void GuiPage::ChangeColor(ColorSwatch* swatch) {
    // Without a chosen colour the swatch keeps its own, and the redraw repeats the same picture.
    if (const auto chosen = chooseColor(window(), swatch->Color()))
        swatch->SetColor(*chosen);
    RedrawPreview();
}

// Sets all four swatches before a single redraw. The constructor, the reset button and Fill all
// come through here, so swatches and preview stay in step.
void GuiPage::ShowColors(const GraphColors& colors) {
    picForeColor->SetColor(colors.fore);
    picGridColor->SetColor(colors.grid);
    picBackColor->SetColor(colors.back);
    picScaleTextColor->SetColor(colors.scale);
    RedrawPreview();
}

void GuiPage::Fill(const ProfileForm& form) {
    ShowNumber(txtNoOfConnects, form.noOfConnects);
    ShowNumber(txtNoShownIntervals, form.noShownIntervals);
    ShowNumber(txtInterval, form.interval);
    for (int i = 0; i < lstVisibleResults->count(); ++i) {
        // A form with fewer entries than the list has rows leaves the remaining rows unchecked;
        // with 3 entries, rows 3 to 9 are cleared.
        const bool checked = i < form.visibleColumns.size() && form.visibleColumns[i];
        lstVisibleResults->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
    ckAutoSaveResult->setChecked(form.autoSave);
    ShowNumber(txtAutoSaveNo, form.autoSaveNo);
    // setChecked sends toggled only when the state changes, so the number box is set here for the
    // case where it stays the same.
    txtAutoSaveNo->setEnabled(form.autoSave);
    ShowColors({form.foreColor, form.gridColor, form.backColor, form.scaleColor});
}

// Takes the texts as they stand, without checking them. The autosave number is read even while its
// box is disabled, so it is kept when autosave is off.
void GuiPage::Read(ProfileForm& form) const {
    form.noOfConnects = txtNoOfConnects->text();
    form.noShownIntervals = txtNoShownIntervals->text();
    form.interval = txtInterval->text();
    // The entries are appended below, so a form that is read twice would otherwise hold twenty of
    // them instead of ten.
    form.visibleColumns.clear();
    for (int i = 0; i < lstVisibleResults->count(); ++i)
        form.visibleColumns << (lstVisibleResults->item(i)->checkState() == Qt::Checked);
    form.autoSave = ckAutoSaveResult->isChecked();
    form.autoSaveNo = txtAutoSaveNo->text();
    const GraphColors colors = SwatchColors();
    form.foreColor = colors.fore;
    form.gridColor = colors.grid;
    form.backColor = colors.back;
    form.scaleColor = colors.scale;
}
