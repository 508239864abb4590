#pragma once

#include <cstdint>
#include <optional>

#include <QString>

class QWidget;

// The file, colour and input dialogs of the profile editor, as Qt's own
// (non-native) dialogs. The pages call them through replaceable members, so
// that tests answer instead.

// "Open File" in `startFolder`, every file shown. A name that does not exist
// is offered to be created. Empty when nothing was chosen.
QString ChooseMessageDataFile(QWidget* parent, const QString& startFolder);
// The colour dialog at `current` (0x00BBGGRR); nothing when it was cancelled.
std::optional<int32_t> ChooseColor(QWidget* parent, int32_t current);
// An input box with `prompt`; nothing when it was cancelled.
std::optional<QString> AskText(QWidget* parent, const QString& prompt);
