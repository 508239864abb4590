#include <gtest/gtest.h>

#include <QCoreApplication>

// The engine needs an event loop (its MQ thread reports through it).
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
