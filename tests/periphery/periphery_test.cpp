/*
 * Tests the helpers around the main program: opening documents and programs, the help page path,
 * the minimum window size, message boxes and the About box. Programs to be started are replaced by
 * small shell scripts that write their arguments to a file, so a test can wait for that file and
 * read what was passed. The window tests show real widgets and find their parts by object name.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "periphery/DialogMessages.h"
#include "periphery/HelpPage.h"
#include "periphery/SystemInfoTool.h"
#include "periphery/frmAbout.h"
#include "periphery/modShellExecute.h"
#include "periphery/modSubcass.h"

namespace {

// An executable shell script in dir that records its arguments, one a line.
QString WriteRecorder(const QString& dir, const QString& name, const QString& record,
                      int exitCode = 0) {
    const QString path = dir + QLatin1Char('/') + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    // The arguments go to a .tmp file that is then renamed, so the record appears only once it is
    // complete and a test may read it as soon as it exists. mv is given by its full path because
    // one test points PATH at a folder without it.
    f.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1.tmp'\n"
                           "/bin/mv '%1.tmp' '%1'\nexit %2\n")
                .arg(record)
                .arg(exitCode)
                .toUtf8());
    // The script must be flushed to disk and closed before anything runs it.
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// An unreadable file gives an empty list. Skipping empty parts drops the piece after the last line
// break, but it would also hide an empty argument.
QStringList ReadLines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

TEST(ShellErrors, TableOfFailureCodes) {
    // Written out as a number instead of taken from kShellErrorBase, so that a change to the
    // constant is noticed by the check below.
    const int32_t base = -2147220456;
    // Some codes map to a fixed number, others to the base plus the code: 27 gives -2147220456 +
    // 27 = -2147220429. Codes 1 and 17 have no message of their own and share the general one,
    // still with their code added to the base.
    struct Case {
        int code;
        int32_t number;
        const char* message;
    } cases[] = {
        {0, 7, "Out of memory"},
        {2, 53, "File not found"},
        {3, 76, "Path not found"},
        {5, 75, "Path/file access error"},
        {8, 7, "Out of memory"},
        {11, base + 11, "The executable file is invalid or corrupt"},
        {26, 75, "A sharing violation occurred."},
        {27, base + 27, "This file type does not have a valid file association."},
        {28, 286, "The file could not be opened due to time out.  Please try again in a moment."},
        {29, 285,
         "The file could not be opened because the DDE transaction failed.  Please try again "
         "in a moment."},
        {30, 285,
         "The file could not be opened because the target application is busy.  Please try "
         "again in a moment."},
        {31, base + 31, "No application is associated with this file type."},
        {32, 48, "The specified dynamic-link library was not found."},
        {1, base + 1,
         "An error occurred occurred whilst trying to open or print the selected file."},
        {17, base + 17,
         "An error occurred occurred whilst trying to open or print the selected file."},
    };
    EXPECT_EQ(kShellErrorBase, base);
    for (const Case& c : cases) {
        const ShellError e = ShellErrorFor(c.code);
        EXPECT_EQ(e.number, c.number) << c.code;
        EXPECT_EQ(e.message, QString::fromLatin1(c.message)) << c.code;
    }
}

// Gives each test its own temporary folder, removed with the fixture, so records and scripts of
// one test cannot be mistaken for those of another.
class Launcher : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    QString file(const char* name) { return dir.filePath(QString::fromLatin1(name)); }
};

TEST_F(Launcher, ExistingDocumentIsHandedToTheOpener) {
    const QString page = file("Help.htm");
    // Creates an empty file; the temporary QFile closes it at the end of the statement. The
    // document has to exist, since a missing one is reported as an error.
    QFile(page).open(QIODevice::WriteOnly);
    const QString record = file("opened.txt");
    const QString opener = WriteRecorder(dir.path(), QStringLiteral("opener"), record);
    // The last argument names the program used as opener, which keeps the test independent of the
    // desktop's own file associations.
    const LaunchResult r = LaunchDocument(page, ShowMode::Normal, QString(), QString(),
                                          QStringLiteral("open"), nullptr, opener);
    EXPECT_TRUE(r.ok);
    // Follows the ShellExecute convention, where results above 32 mean success.
    EXPECT_GT(r.shellResult, 32);
    EXPECT_EQ(r.errorNumber, 0);
    // The launch can return before the script has finished, so the test waits up to five seconds
    // for the record.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(record); }, 5000));
    EXPECT_EQ(ReadLines(record), QStringList{page});  // one argument, blanks and all
}

TEST_F(Launcher, FailuresComeBackWithNumberSourceAndMessage) {
    struct Case {
        QString document;
        QString opener;
        int32_t number;
        const char* message;
    };
    const QString page = file("page with blanks.htm");
    QFile(page).open(QIODevice::WriteOnly);
    // The openers fail through their exit codes: 3 is reported as base + 31, no application
    // associated, and 4 as base + 27, no valid association.
    const QString noTool = WriteRecorder(dir.path(), QStringLiteral("no-tool"), file("n"), 3);
    const QString failing = WriteRecorder(dir.path(), QStringLiteral("failing"), file("f"), 4);
    // A missing file in an existing folder gives 53, a missing folder 76. An opener that cannot be
    // started at all is reported like one that exits with 3.
    const Case cases[] = {
        {file("missing.htm"), QString(), 53, "File not found"},
        {file("no/such/folder/missing.htm"), QString(), 76, "Path not found"},
        {page, noTool, kShellErrorBase + 31, "No application is associated with this file type."},
        {page, failing, kShellErrorBase + 27,
         "This file type does not have a valid file association."},
        {page, file("not-installed-opener"), kShellErrorBase + 31,
         "No application is associated with this file type."},
    };
    for (const Case& c : cases) {
        const LaunchResult r = LaunchDocument(c.document, ShowMode::Normal, QString(), QString(),
                                              QStringLiteral("open"), nullptr, c.opener);
        EXPECT_FALSE(r.ok) << c.message;
        EXPECT_EQ(r.errorNumber, c.number) << c.message;
        EXPECT_EQ(r.message, QString::fromLatin1(c.message));
        EXPECT_EQ(r.errorSource, QStringLiteral("kavelin.GShell"));
    }
}

TEST_F(Launcher, ProgramWithParametersRunsWithThemAndExeIsHidden) {
    const QString record = file("args.txt");
    const QString tool = WriteRecorder(dir.path(), QStringLiteral("tool.exe"), record);
    // The parameter string is split into six arguments: the quotes hold "two words" together and
    // are removed, and ";" is an ordinary argument.
    const LaunchResult r =
        LaunchDocument(tool, ShowMode::Normal, QStringLiteral("-a \"two words\" ; rm -rf x"),
                       dir.path(), QStringLiteral("open"));
    EXPECT_TRUE(r.ok) << r.message.toStdString();
    // Normal was asked for, but a program with the .exe ending that is run with parameters is
    // started hidden.
    EXPECT_EQ(r.shownAs, ShowMode::Hidden);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(record); }, 5000));
    // No shell: the parameters are arguments, ";" included.
    EXPECT_EQ(ReadLines(record),
              (QStringList{QStringLiteral("-a"), QStringLiteral("two words"), QStringLiteral(";"),
                           QStringLiteral("rm"), QStringLiteral("-rf"), QStringLiteral("x")}));

    // Without parameters and folder the document is opened, shown normally.
    const LaunchResult shown =
        LaunchDocument(tool, ShowMode::Hidden, QString(), QString(), QStringLiteral("open"),
                       nullptr, file("not-installed-opener"));
    // The reverse case: Hidden was asked for and Normal is used. The opener does not exist, so
    // only the chosen mode is checked and not whether the launch worked.
    EXPECT_EQ(shown.shownAs, ShowMode::Normal);
}

TEST(HelpPage, BuildTreeUsesTheSourceTreesGuide) {
    // Test programs live in <build>/tests, beside <build>/CMakeCache.txt.
    const QString path = HelpPagePath();
    // KAVELIN_SOURCE_DIR is a string literal set by the build; the compiler joins it with the rest
    // of the path.
    EXPECT_EQ(path, QStringLiteral(KAVELIN_SOURCE_DIR "/docs/Help/Help.htm"));
    EXPECT_TRUE(QFileInfo::exists(path));
}

TEST(MinimumSize, HookHoldsTheWindowAtItsMinimumAndRemovalRestores) {
    QWidget window;
    // A minimum of the window's own, different from the one the hook enforces, so that the last
    // check can tell whether removal restores it.
    window.setMinimumSize(100, 80);
    window.show();
    InstallMinimumSizeHook(&window);
    EXPECT_TRUE(MinimumSizeHookInstalled());
    window.resize(400, 300);
    // Both sides are below the hook's minimum of 574 by 500 and are raised. Width and height are
    // held separately: 1200 by 400 later becomes 1200 by 500, with the width untouched.
    EXPECT_EQ(window.size(), QSize(574, 500));
    window.resize(574, 900);
    EXPECT_EQ(window.size(), QSize(574, 900));
    window.resize(1200, 400);
    EXPECT_EQ(window.size(), QSize(1200, 500));
    RemoveMinimumSizeHook(&window);
    EXPECT_FALSE(MinimumSizeHookInstalled());
    EXPECT_EQ(window.minimumSize(), QSize(100, 80));
}

TEST(MessageBoxes, AreTitledKavelinAndBreakOnlyWhereTheTextDoes) {
    const QString text =
        "Running KAVELIN with big messages will require large amounts of system resourses.\n"
        "Your system will appear slow while running.";
    DialogMessages::Box box{nullptr, DialogMessages::ProgramTitle(), text, QMessageBox::Ok};
    const auto message = DialogMessages::MakeBox(box);
    EXPECT_EQ(message->windowTitle(), "KAVELIN");
    message->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(message.get()));
    // The object name Qt gives the text label inside its own message box.
    auto* label = message->findChild<QLabel*>("qt_msgbox_label");
    ASSERT_TRUE(label);
    const QFontMetrics metrics(label->font());
    // Two lines: the first is not broken in the middle.
    EXPECT_LT(label->height(), 3 * metrics.lineSpacing()) << label->height();
    // The label must be at least as wide as the first line of the text, measured in the label's
    // own font, or that line would have to wrap.
    EXPECT_GE(label->width(), metrics.horizontalAdvance(text.section('\n', 0, 0)));
}

TEST(About, ShowsNameVersionAndNotice) {
    frmAbout about;
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About KAVELIN"));
    EXPECT_EQ(about.findChild<QLabel*>(QStringLiteral("lblTitle"))->text(),
              QStringLiteral("KAVELIN"));
    EXPECT_EQ(about.findChild<QLabel*>(QStringLiteral("lblVersion"))->text(),
              QStringLiteral("Version 2.2  ( Build 145 )"));
    EXPECT_TRUE(about.findChild<QLabel*>(QStringLiteral("lblDisclaimer"))
                    ->text()
                    .contains(QStringLiteral("Apache License, Version 2.0")));
    EXPECT_FALSE(about.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(about.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(about.findChild<QPushButton*>(QStringLiteral("cmdOK"))->isDefault());
    EXPECT_EQ(about.findChild<QPushButton*>(QStringLiteral("cmdSysInfo"))->text(),
              QStringLiteral("&System Info..."));

    // Escape closes it like OK.
    about.show();
    // The spy has to be connected before the key is sent, or the signal would be missed. A count
    // of one also shows that the box does not finish twice.
    QSignalSpy closed(&about, &QDialog::finished);
    QTest::keyClick(&about, Qt::Key_Escape);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(about.isVisible());
}

TEST(About, SystemInfoStartsAnInstalledProgramOrSaysItIsUnavailable) {
    QTemporaryDir bin;
    // PATH belongs to the whole process, so the old value is put back at the end for the tests
    // that follow.
    const QByteArray oldPath = qgetenv("PATH");

    // Nothing installed: the message, and the box stays open.
    qputenv("PATH", bin.path().toLocal8Bit());
    EXPECT_TRUE(FindSystemInfoProgram().isEmpty());
    frmAbout about;
    about.show();
    QString text;
    // StartSysInfo waits in a modal message box. The timer is queued beforehand and fires inside
    // that box's event loop, where it reads the text and closes the box; without it the test would
    // hang here.
    QTimer::singleShot(0, [&text] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        text = box->text();
        box->accept();
    });
    EXPECT_FALSE(about.StartSysInfo());
    EXPECT_EQ(text, QStringLiteral("System Information Is Unavailable At This Time"));
    EXPECT_TRUE(about.isVisible());

    // A system information program on PATH is started.
    const QString record = bin.filePath(QStringLiteral("started"));
    // The folder is already the whole PATH, so adding a script under this name is enough for it to
    // be found. It can run there because it calls /bin/sh and /bin/mv by full path.
    WriteRecorder(bin.path(), QStringLiteral("gnome-system-monitor"), record);
    EXPECT_EQ(FindSystemInfoProgram(), bin.filePath(QStringLiteral("gnome-system-monitor")));
    EXPECT_TRUE(about.StartSysInfo());
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(record); }, 5000));
    qputenv("PATH", oldPath);
}

}  // namespace
