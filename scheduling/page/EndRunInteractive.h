#pragma once

class Job;
class QWidget;

// Ends the task's run from a window: the wait cursor up and the window's
// events flowing until the run has written its results and ended, at most
// `timeoutMs`. False, after a message box that says why, when it did not end.
bool EndRunInteractive(QWidget* parent, Job& job, int timeoutMs);
