#pragma once

#include <QString>

// Login and password for a host from a .netrc file (machine / login /
// password / default / macdef, as ftp and curl read it). A file that others
// may read or write, that belongs to someone else, or that is no regular file
// of at most 1 MiB is refused.
struct NetrcEntry {
    bool found = false;
    QString login;
    QString password;
    QString error;  // the file exists but may not be used; empty otherwise

    // The entry for host, or the default entry; with a user given, only an
    // entry for that login. A missing file is no error: nothing is found.
    static NetrcEntry Lookup(const QString& path, const QString& host, const QString& user);
    // $HOME/.netrc
    static QString DefaultPath();
};
