/*
 * GoogleTest finds these overloads by argument-dependent lookup, so they must stay in the global
 * namespace with the Qt types.
 */
#pragma once

#include <ostream>

#include <QByteArray>
#include <QString>
#include <QStringList>

// Readable failure output for Qt values in GoogleTest.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
// The dots after the closing quote mark a cut at 400 bytes.
inline void PrintTo(const QByteArray& b, std::ostream* os) {
    *os << '"' << b.left(400).toStdString() << (b.size() > 400 ? "\"..." : "\"");
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '[' << l.join(QStringLiteral("|")).toStdString() << ']';
}
