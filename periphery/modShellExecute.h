#pragma once

#include <cstdint>

#include <QString>

class QWidget;

// How a launched program's window should appear.
enum class ShowMode { Hidden, Normal };

// What a launch reports. errorNumber, errorSource and message are set only
// when ok is false.
struct LaunchResult {
    bool ok = false;
    int shellResult = 0;  // > 32 on success, else one of the failure codes
    ShowMode shownAs = ShowMode::Normal;
    int32_t errorNumber = 0;
    QString errorSource;
    QString message;
};

// Error number and message of a failed shell result (1..32, or 0).
struct ShellError {
    int32_t number;
    QString message;
};
ShellError ShellErrorFor(int shellResult);

inline constexpr int32_t kShellErrorBase = static_cast<int32_t>(0x80040418u);

// Hands a document to the desktop ("open": xdg-open) or, with parameters or
// a working directory, starts it as a program with those parameters. Never
// throws and never blocks for long; every failure is in the result.
//
// opener: the program that opens documents; empty means xdg-open on PATH.
LaunchResult LaunchDocument(const QString& document, ShowMode show, const QString& parameters,
                            const QString& directory, const QString& verb, QWidget* owner = nullptr,
                            const QString& opener = QString());
