#pragma once

#include <cstdint>
#include <sqlite3.h>

#include <QByteArray>
#include <QString>

// A prepared statement that is finalized when it goes out of scope. Texts are
// bound and read as UTF-8.
class SqliteStatement {
  public:
    SqliteStatement(sqlite3* db, const char* sql) {
        rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
    }
    ~SqliteStatement() { sqlite3_finalize(stmt_); }
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    bool ok() const { return rc_ == SQLITE_OK || rc_ == SQLITE_ROW || rc_ == SQLITE_DONE; }
    int rc() const { return rc_; }

    SqliteStatement& bind(int i, int64_t v) {
        if (ok())
            rc_ = sqlite3_bind_int64(stmt_, i, v);
        return *this;
    }
    SqliteStatement& bind(int i, const QString& v) {
        const QByteArray utf8 = v.toUtf8();
        if (ok())
            rc_ = sqlite3_bind_text(stmt_, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        return *this;
    }
    SqliteStatement& bindBlob(int i, const QByteArray& v) {
        if (ok())
            rc_ = sqlite3_bind_blob(stmt_, i, v.constData(), int(v.size()), SQLITE_TRANSIENT);
        return *this;
    }

    // True while a row is available; after the last row rc() is SQLITE_DONE.
    bool step() {
        if (!ok() || rc_ == SQLITE_DONE)
            return false;
        rc_ = sqlite3_step(stmt_);
        return rc_ == SQLITE_ROW;
    }
    // Runs a statement that returns no rows; returns the SQLite result.
    int exec() {
        step();
        return rc_ == SQLITE_DONE ? SQLITE_OK : rc_;
    }

    int64_t integer(int col) const { return sqlite3_column_int64(stmt_, col); }
    bool isBlob(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_BLOB; }
    QString text(int col) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
        return QString::fromUtf8(p, sqlite3_column_bytes(stmt_, col));
    }
    QByteArray blob(int col) const {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, col));
        return QByteArray(p, sqlite3_column_bytes(stmt_, col));
    }

  private:
    sqlite3_stmt* stmt_ = nullptr;
    int rc_ = SQLITE_OK;
};
