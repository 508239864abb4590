#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QString>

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
