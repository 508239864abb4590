/*
 * Lets tests work the scheduling page and its dialogs without a user. The fixture clears the
 * crontab, tasks and profiles before a test, records message boxes and answers them from a field,
 * and fills in dialogs through driver callbacks. A driver has to be set before the click that
 * opens its dialog. TearDown takes the callbacks out again, since they would otherwise outlive the
 * test.
 */
#pragma once

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "periphery/DialogMessages.h"
#include "scheduling/page/SchedulingPage.h"
#include "scheduling/page/frmNewTask.h"
#include "scheduling/page/frmTaskProperties.h"
#include "settings/AppSettings.h"
#include "settings/ProfileStore.h"
#include "tests/scheduling/CronTestSupport.h"

// Every message box the page shows, answered with `answer`.
class PageFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        ClearTasksAndCrontab();
        CheckVersion();
        for (const QString& name : ListProfiles())
            DeleteProfile(name);
        // The callback holds `this`, so a test may change `answer` between clicks, and TearDown
        // must remove it before the fixture dies.
        DialogMessages::SetAnswerer([this](const DialogMessages::Box& box) {
            boxes.append(box);
            return answer;
        });
    }
    void TearDown() override {
        DialogMessages::SetAnswerer({});
        frmNewTask::SetDriver({});
        frmTaskProperties::SetDriver({});
    }
    // A failed ASSERT leaves only this helper, so the calling test goes on.
    static void Click(QWidget* root, const char* name) {
        auto* b = root->findChild<QAbstractButton*>(QLatin1String(name));
        ASSERT_TRUE(b) << name;
        ASSERT_TRUE(b->isEnabled()) << name;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    static void ClickItem(QListWidget* list, const QString& text) {
        const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << text.toStdString();
        // Item rectangles are in viewport coordinates, so the click goes there and not to the
        // list.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(found.first()).center());
    }
    // The New Task dialog, answered with a name and a profile (none: Cancel).
    static void AnswerNewTask(const QString& name, const QString& profile) {
        // Captures copies, because the dialog opens after this call has returned.
        frmNewTask::SetDriver([=](frmNewTask& d) {
            d.show();
            QTest::keyClicks(d.findChild<QWidget*>("txtTaskName"), name);
            if (profile.isEmpty()) {
                Click(&d, "cmdCancel");
                return;
            }
            ClickItem(d.findChild<QListWidget*>("lstProfiles"), profile);
            Click(&d, "cmdOk");
        });
    }
    QList<DialogMessages::Box> boxes;
    QMessageBox::StandardButton answer = QMessageBox::Ok;
};

inline QStringList ChildTexts(QTreeWidgetItem* item) {
    QStringList texts;
    for (int i = 0; item && i < item->childCount(); ++i)
        texts << item->child(i)->text(0);
    return texts;
}

// Searches at any depth and takes the first of several equal texts.
inline QTreeWidgetItem* Entry(QTreeWidget* tree, const QString& text) {
    const QList<QTreeWidgetItem*> found =
        tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}
