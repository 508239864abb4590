/*
 * Creates the controls of the options pages under the parent passed in, which then owns and
 * deletes them.
 */
#include "options/dialog/PageWidgets.h"

#include <algorithm>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

QLineEdit* NewTextBox(QWidget* parent, const char* name, int maxLength) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setMaxLength(maxLength);
    return box;
}

namespace {
const char* const kTypedLength = "typedLength";
}

QLineEdit* NewNumberBox(QWidget* parent, const char* name, int maxLength) {
    QLineEdit* box = NewTextBox(parent, name, maxLength);
    box->setProperty(kTypedLength, maxLength);
    return box;
}

void ShowNumber(QLineEdit* box, const QString& text) {
    // The limit must be set before the text, because setText cuts to maxLength. It is worked out
    // afresh from the stored typing limit each time: a box made for 5 that is given 7 characters
    // gets limit 7, and given 3 characters later it goes back to 5.
    box->setMaxLength(std::max(box->property(kTypedLength).toInt(), int(text.size())));
    box->setText(text);
}

QCheckBox* NewCheckBox(QWidget* parent, const char* name, const QString& text) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

QRadioButton* NewOptionButton(QWidget* parent, const char* name, const QString& text) {
    auto* button = new QRadioButton(text, parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

QPushButton* NewButton(QWidget* parent, const char* name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    // In a QDialog, Qt makes push buttons auto-default, so one that has the focus would take
    // Enter.
    button->setAutoDefault(false);
    return button;
}

QLabel* NewLabel(QWidget* parent, const QString& text, QWidget* buddy) {
    auto* label = new QLabel(text, parent);
    if (buddy)
        label->setBuddy(buddy);
    return label;
}
