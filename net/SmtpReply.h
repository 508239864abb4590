#pragma once

#include <QString>
#include <QStringList>

// One complete server reply: the code of its last line and the text of every line.
struct SmtpReply {
    int code = 0;       // 0 when the last line did not start with a three-digit code
    QStringList lines;  // each line without its code, separator and line end

    bool positive() const { return code >= 200 && code < 400; }
    // Code and lines in the form the server sent them, for messages.
    QString text() const;
};
