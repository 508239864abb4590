// Captures the user guide's pictures of the Scheduling page, the New Task
// dialog and the task property editor. It makes tasks, so run it inside
// cron-namespace.sh, with its own XDG folders:
//   cron-namespace.sh kavelin_scheduling_screenshots OUTPUT_DIR
#include <cstdio>

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QListWidget>
#include <QTest>
#include <QTreeWidget>

#include "scheduling/Schedule.h"
#include "scheduling/TaskParameters.h"
#include "scheduling/page/SchedulingPage.h"
#include "scheduling/page/frmNewTask.h"
#include "scheduling/page/frmTaskProperties.h"
#include "settings/AppSettings.h"
#include "settings/ProfileStore.h"

namespace {

// Makes and saves one task with a single 06:30 trigger that begins today. The flags belong to the
// job as a whole, so kTaskDisabled switches off the task and not just its trigger.
void MakeTask(Schedule& s, const QString& name, const QString& profile, int32_t type,
              uint32_t flags) {
    Job& job = s.CreateTask(name);
    job.setApplicationName(QStringLiteral("/usr/bin/kavelin"));
    job.setCommandLine(ScheduledRunParameters(profile));
    job.setComment(QStringLiteral("Measures the path to the branch office"));
    Trigger& t = job.TriggerList().Add();
    t.setTriggerType(type);
    t.setBeginDay(QDate::currentDate());
    t.setStartTime(QTime(6, 30));
    // Only a weekly trigger gets a day mask; the three bits together make 0x2A, so three days of
    // the week are chosen.
    if (type == kTriggerWeekly)
        t.setDaysOfTheWeek(0x02 | 0x08 | 0x20);
    job.setFlags(flags);
    job.Save();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: kavelin_scheduling_screenshots OUTPUT_DIR\n");
        return 2;
    }
    // This check stands before the first write, so a start outside the namespace ends with 2 and
    // leaves no profile or task behind.
    if (qEnvironmentVariable("KAVELIN_CRON_NAMESPACE") != QLatin1String("inside")) {
        std::fprintf(stderr, "run it inside cron-namespace.sh: it writes crontab lines\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(out.path());
    CheckVersion();
    // The tasks' command lines name two of these profiles, and the New Task dialog lists them, so
    // they are saved before either exists.
    for (const char* name : {"Branch Office", "Nightly", "Test"}) {
        ProfileSettings p = NewProfile();
        p.ProfileName = name;
        SaveProfile(p, name);
    }
    {
        Schedule s;
        s.Refresh();
        // Tasks are added only to an empty schedule, so a second run with the same folders does
        // not double them.
        if (s.Count() == 0) {
            MakeTask(s, QStringLiteral("Branch office"), QStringLiteral("Branch Office"),
                     kTriggerWeekly, 0);
            MakeTask(s, QStringLiteral("Nightly"), QStringLiteral("Nightly"), kTriggerDaily,
                     kTaskDisabled);
        }
    }
    // Keeps the pointer off the widgets, so that no hover effect gets into a picture.
    QCursor::setPos(4000, 4000);

    SchedulingPage page(nullptr);
    page.resize(540, 400);
    page.SetPageEnabled(true);
    page.RefreshList2();
    auto* tree = page.findChild<QTreeWidget*>(QStringLiteral("tvView"));
    QTreeWidgetItem* task = tree->topLevelItem(0);
    task->setExpanded(true);
    task->child(task->childCount() - 1)->setExpanded(true);
    tree->setCurrentItem(task);
    page.show();
    // Lets the event loop show and paint the page before it is grabbed; the waits below serve the
    // same end.
    QTest::qWait(50);
    page.grab().save(out.filePath(QStringLiteral("scheduling.png")));

    frmNewTask newTask(&page);
    newTask.show();
    QTest::keyClicks(newTask.findChild<QWidget*>(QStringLiteral("txtTaskName")),
                     QStringLiteral("Weekend"));
    auto* profiles = newTask.findChild<QListWidget*>(QStringLiteral("lstProfiles"));
    profiles->setCurrentRow(1);
    QTest::qWait(50);
    newTask.grab().save(out.filePath(QStringLiteral("new-task.png")));
    newTask.close();

    // This is the task's name, with a small o, not the profile's. The editor keeps working on a
    // job of the page's schedule, so the page has to outlive it.
    Job& job = page.Schedule1().Item(QStringLiteral("Branch office"));
    frmTaskProperties editor(job, &page);
    editor.show();
    QTest::qWait(50);
    editor.grab().save(out.filePath(QStringLiteral("task-properties.png")));
    return 0;
}
