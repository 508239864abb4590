#pragma once

#include <QByteArray>
#include <QList>

// Threads of this process by their kernel name (at most 15 bytes), and a
// bounded wait for one of them to be gone. Qt ends some of its own threads
// (QNetworkAccessManager's, the host lookup pool's) without joining them: their thread-local
// teardown may still run when the owner is destroyed, and must not overlap
// the program's exit.
QList<int> ThreadIds();
QList<int> ThreadIdsNamed(const QByteArray& name);
// True once any of `ids` has ended, false after timeoutMs.
bool AwaitAnyThreadEnded(const QList<int>& ids, int timeoutMs);
