#pragma once

#include <deque>
#include <gtest/gtest.h>

#include <QApplication>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include "periphery/DialogMessages.h"
#include "tests/net/QtPrinters.h"

// Finds a named control below `root`; fails the test when there is none.
template <typename T>
T* Find(QWidget& root, const char* name) {
    T* found = root.findChild<T*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Answers every message box of the dialogs: records its text and presses
// the next queued button (OK, or Yes where there is no OK, when none is
// queued).
class MessageAnswers {
  public:
    MessageAnswers() {
        DialogMessages::SetAnswerer([this](const DialogMessages::Box& box) {
            texts << box.text;
            titles << box.title;
            if (!queued.empty()) {
                const auto button = queued.front();
                queued.pop_front();
                return button;
            }
            return box.buttons.testFlag(QMessageBox::Ok) ? QMessageBox::Ok : QMessageBox::Yes;
        });
    }
    ~MessageAnswers() { DialogMessages::SetAnswerer({}); }

    // The texts shown since the last call.
    QStringList Take() {
        QStringList shown = texts;
        texts.clear();
        titles.clear();
        return shown;
    }

    QStringList texts;
    QStringList titles;
    std::deque<QMessageBox::StandardButton> queued;
};
