#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QWidget>

#include "options/ColorPreview.h"
#include "options/LeaveChecks.h"
#include "options/ProfileForm.h"

class ColorPreviewBox;
class ColorSwatch;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

// Page "GUI" of the profile panel.
class GuiPage : public QWidget {
    Q_OBJECT
  public:
    explicit GuiPage(QWidget* parent = nullptr);

    void Fill(const ProfileForm& form);
    void Read(ProfileForm& form) const;

    // Draws the preview from the four swatches.
    void RedrawPreview();
    GraphColors SwatchColors() const;

    // The colour dialog of a swatch: the chosen colour, nothing when
    // cancelled. Tests replace it.
    std::function<std::optional<int32_t>(QWidget* parent, int32_t current)> chooseColor;

  private:
    void ChangeColor(ColorSwatch* swatch);
    // The swatches take the colours; the preview follows.
    void ShowColors(const GraphColors& colors);
    void CheckBox(QLineEdit* box, CheckedBox which);
    // The panel's pages this page is one of; nullptr when it stands alone.
    QTabWidget* PanelTabs() const;

    QLineEdit* takingFocusBack_ = nullptr;
    QLineEdit* txtNoOfConnects;
    QLineEdit* txtNoShownIntervals;
    QLineEdit* txtInterval;
    QListWidget* lstVisibleResults;
    QCheckBox* ckAutoSaveResult;
    QLineEdit* txtAutoSaveNo;
    ColorSwatch* picForeColor;
    ColorSwatch* picGridColor;
    ColorSwatch* picBackColor;
    ColorSwatch* picScaleTextColor;
    ColorPreviewBox* picExample;
    QPushButton* cmdResetColors;
};
