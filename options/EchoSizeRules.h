#pragma once

#include <QString>

// How the echo buffer size of the Network page follows the message size of
// the Message Data page ("Use Message Data").

// The largest echo buffer the Buffer Size list offers.
inline constexpr int32_t kLargestEchoBuffer = 51200;

struct UseMessageDataAnswer {
    bool allowed = false;
    // Shown in a message box when the check box is refused.
    QString message;
};

// Checking "Use Message Data" is refused while data from a file is selected
// or the chosen message size is above 50 kByte; with no size chosen there is
// nothing to refuse.
UseMessageDataAnswer CheckUseMessageData(bool dataFromFile, int messageSizeIndex);

// The Buffer Size entry that shows the echo size while "Use Message Data" is
// checked: the entry of the same size as the chosen message size, -1 when
// the list has none (no size chosen, or above 50 kByte).
int BufferIndexForMessageSize(int messageSizeIndex);
