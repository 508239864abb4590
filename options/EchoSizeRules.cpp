/*
 * Relates the message size list to the echo buffer list by byte count, not by list position.
 */
#include "options/EchoSizeRules.h"

#include "options/SizeLists.h"

UseMessageDataAnswer CheckUseMessageData(bool dataFromFile, int messageSizeIndex) {
    if (dataFromFile)
        return {false, QStringLiteral("Message data from file not available...")};
    // The index must be negative or a valid row of MessageSizes(); a negative one stops the test
    // before the lookup.
    if (messageSizeIndex >= 0 &&
        MessageSizes()[size_t(messageSizeIndex)].bytes > kLargestEchoBuffer)
        return {false, QStringLiteral("Max buffersize is 50k")};
    return {true, QString()};
}

int BufferIndexForMessageSize(int messageSizeIndex) {
    if (messageSizeIndex < 0 || size_t(messageSizeIndex) >= MessageSizes().size())
        return -1;
    return IndexOfBytes(BufferSizes(), MessageSizes()[size_t(messageSizeIndex)].bytes);
}
