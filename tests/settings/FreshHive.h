#pragma once

#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QString>
#include <QTemporaryFile>

#include "settings/Hive.h"

// Every test starts from an empty hive file in the test's own config folder.
class FreshHive : public ::testing::Test {
  protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Hive::Close(); }

    static void Reset() {
        Hive::Close();
        const QString file = Hive::FileName();
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(file + QLatin1String(suffix));
    }
};

// Runs fn with standard error going to a file and returns what it wrote.
template <class F>
QString CaptureStderr(F fn) {
    QTemporaryFile sink;
    EXPECT_TRUE(sink.open());
    std::fflush(stderr);
    const int saved = ::dup(2);
    ::dup2(sink.handle(), 2);
    fn();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    sink.seek(0);
    return QString::fromLocal8Bit(sink.readAll());
}
