// The task scheduler service is the cron daemon: installed, running, stopped.
#include <gtest/gtest.h>

#include "scheduling/Schedule.h"
#include "scheduling/clsService.h"
#include "tests/scheduling/CronTestSupport.h"

namespace {

TEST(Service, CronStoppedThenRunningByDisplayNameOrKeyName) {
    ASSERT_FALSE(CronDaemonRunning()) << "the namespace starts without a cron daemon";
    ClearTasksAndCrontab();  // the daemon shall start nothing
    clsService service;
    EXPECT_FALSE(service.ServiceExist());
    service.QueryService("Task Scheduler");
    EXPECT_TRUE(service.ServiceExist());
    EXPECT_FALSE(service.IsRunning());
    EXPECT_EQ(service.Status(), "Stopped");
    EXPECT_EQ(service.StartType(), "Unknown") << "no systemd here";
    EXPECT_EQ(service.DisplayName(), "Task Scheduler (cron)");
    {
        CronDaemon cron;
        ASSERT_TRUE(cron.Running());
        for (const char* name : {"Task Scheduler", "task scheduler", "cron", "CRON"}) {
            clsService s;
            s.QueryService(name);
            EXPECT_TRUE(s.ServiceExist()) << name;
            EXPECT_TRUE(s.IsRunning()) << name;
            EXPECT_EQ(s.Status(), "Running") << name;
        }
        // A name that is no service: ServiceExist false, the rest as it was.
        service.QueryService("Task Scheduler");
        service.QueryService("Print Spooler");
        EXPECT_FALSE(service.ServiceExist());
        EXPECT_TRUE(service.IsRunning());
        EXPECT_EQ(service.Status(), "Running");
    }
    service.QueryService("cron");
    EXPECT_FALSE(service.IsRunning()) << "the daemon has ended";
    EXPECT_EQ(service.Status(), "Stopped");
}

TEST(Service, SystemdStartTypes) {
    const struct {
        const char* state;
        const char* type;
    } cases[] = {{"enabled\n", "Automatic"}, {"enabled-runtime", "Automatic"},
                 {"disabled\n", "Manual"},   {"static", "Manual"},
                 {"masked\n", "Disabled"},   {"", "Unknown"},
                 {"not-found", "Unknown"}};
    for (const auto& c : cases)
        EXPECT_EQ(clsService::StartTypeFromSystemd(c.state), c.type) << c.state;
}

// Run with the cron program hidden, as on a machine without cron.
TEST(WithoutCron, NotInstalled) {
    EXPECT_TRUE(CronProgram().isEmpty());
    clsService service;
    service.QueryService("Task Scheduler");
    EXPECT_FALSE(service.ServiceExist());
    EXPECT_FALSE(service.IsRunning());
    EXPECT_TRUE(service.Status().isEmpty());
    // The crontab command is not the daemon: tasks can still be kept.
    EXPECT_TRUE(Schedule().TaskSchedulerInstalled());
}

}  // namespace
