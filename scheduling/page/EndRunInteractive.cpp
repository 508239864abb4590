#include "scheduling/page/EndRunInteractive.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QThread>

#include "periphery/DialogMessages.h"
#include "scheduling/Job.h"
#include "scheduling/TaskRunControl.h"

bool EndRunInteractive(QWidget* parent, Job& job, int timeoutMs) {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const QDeadlineTimer deadline(timeoutMs);
    const QString problem = EndTaskRun(job, [&deadline] {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 50);
        QThread::msleep(50);
        return !deadline.hasExpired();
    });
    QGuiApplication::restoreOverrideCursor();
    if (problem.isEmpty())
        return true;
    DialogMessages::Inform(parent, QStringLiteral("The run of the task \"%1\" was not ended: %2.")
                                       .arg(job.Name(), problem));
    return false;
}
