// A measurement point when no MQ library can be loaded at all (the built-in
// queue manager is pointed at a folder that does not exist).
#include "core_EngineFixture.h"
#include "engine/ResultTableModel.h"
#include "mq/clsMQ.h"

namespace {

const QString kMissingFolder = QStringLiteral("/nonexistent/kavelin-qm");

TEST_F(EngineTest, LibraryFaultNamesTheLibraryAndTheLoaderError) {
    ASSERT_EQ(qEnvironmentVariable("KAVELIN_QM_DIR"), kMissingFolder);
    ProfileSettings p = LoopProfile();
    p.NoOfPUT_GET = 2;
    Use(p);
    engine->Start();
    engine->RunCounted();
    if (engine->LibraryStatus().contains("libmqm"))
        GTEST_SKIP() << "an IBM MQ library is installed: " << engine->LibraryStatus().toStdString();

    const QString reason = "Reason : 2012, Description : " + clsMQ::GetReasonDesc(2012);
    const QString check = "Error while checking connection : ";
    const QString path = kMissingFolder + "/libkavelin-qm.so";

    // Both points fail at the check; each leaves the reason row and the fault row.
    ASSERT_EQ(engine->Results().RowCount(), 4);
    for (int r = 0; r < 4; r += 2) {
        EXPECT_EQ(engine->Results().CellText(r, ResultTableModel::ProgramMessages), check + reason);
        const QString fault = engine->Results().CellText(r + 1, ResultTableModel::ProgramMessages);
        EXPECT_TRUE(fault.contains(path)) << fault.toStdString();
        EXPECT_TRUE(fault.contains("cannot be loaded")) << fault.toStdString();
    }
    const QString status = view.LastStatus();
    EXPECT_TRUE(status.startsWith(check + "'SYSTEM.DEFAULT.LOCAL.QUEUE', " + reason + " : "))
        << status.toStdString();
    EXPECT_TRUE(status.contains(path)) << status.toStdString();
    EXPECT_EQ(engine->PointCount(), 0);
    EXPECT_FALSE(engine->ConnectionChecked());
}

}  // namespace
