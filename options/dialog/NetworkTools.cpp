/*
 * Runs the two network tools for the Network page and reports in a message box: the ping's result,
 * or the error when a traceroute cannot start.
 */
#include "options/dialog/NetworkTools.h"

#include <QApplication>
#include <QCursor>

#include "net/PingTest.h"
#include "options/dialog/TracerouteDialog.h"
#include "periphery/DialogMessages.h"

void RunTestPing(QWidget* parent, const QString& hostText, const QString& ttlText,
                 const QString& timeoutText, int32_t size) {
    // The echo blocks for at most the time-out; the pointer shows it.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString result = TestPing(hostText, ttlText, timeoutText, size);
    // Restored before the box opens, since the override cursor applies to the whole application.
    QApplication::restoreOverrideCursor();
    DialogMessages::Inform(parent, result);
}

void RunTraceroute(QWidget* parent, const QString& hostText) {
    TracerouteDialog dialog(parent, hostText);
    if (!dialog.Start()) {
        DialogMessages::Inform(parent, dialog.Error());
        return;
    }
    dialog.exec();
}
