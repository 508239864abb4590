/*
 * Keeps a registry-like tree of keys and typed values in one SQLite database that several
 * processes may share. Calls that read or write data go through Reading or RunTransaction, which
 * lock the one HiveState, let Db open or reuse the connection, and run a body that answers with a
 * registry code. Db opens for writing first, starts a new hive when the old one is damaged, and
 * otherwise falls back to reading only. A key handle is just a row id in keys, so bodies check
 * that it still exists, and names are matched by their Fold form.
 */
#include "settings/Hive.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <sqlite3.h>
#include <sys/stat.h>

#include <QDateTime>
#include <QFile>
#include <QStringList>
#include <QUrl>

#include "fileio/CheckedRead.h"
#include "settings/ForeignText.h"
#include "settings/Paths.h"
#include "settings/SqliteStatement.h"

namespace {

constexpr int kBusyTimeoutMs = 10000;
// Each sleep lasts at most 10 ms, which bounds how late BusyWait notices a limit that was set
// while it slept.
constexpr int64_t kBusyStepNs = 10'000'000;

// CLOCK_MONOTONIC nanoseconds until which any busy wait may go on.
std::atomic<int64_t> g_waitLimitNs{INT64_MAX};
static_assert(std::atomic<int64_t>::is_always_lock_free, "set from a signal handler");

int64_t MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

struct HiveState {
    // Recursive, because a transaction body runs with the mutex held and may call Hive methods
    // that lock it again on the same thread.
    std::recursive_mutex mutex;
    sqlite3* db = nullptr;
    QString file;
    int depth = 0;  // open transaction levels
    bool readOnly = false;
    int32_t openError = ERROR_SUCCESS;  // why the last open gave no database
    int64_t busySinceNs = 0;            // start of the wait under way
    // Atomic because HiveErrorText reads it without taking the mutex.
    std::atomic<bool> lastWaitCut = false;  // the last one ended at LimitWaits' limit
    QString reportedFailure;

    ~HiveState() { CloseDb(); }
    void CloseDb() {
        if (db)
            sqlite3_close_v2(db);
        db = nullptr;
        file.clear();
        depth = 0;
        readOnly = false;
    }
};

HiveState& State() {
    static HiveState state;
    return state;
}

int32_t MapSqlite(int rc) {
    // The mask drops the extended part of a code: 517, a kind of SQLITE_BUSY, becomes 517 & 0xff =
    // 5 and still maps to ERROR_BUSY.
    switch (rc & 0xff) {
        case SQLITE_OK:
        case SQLITE_DONE:
        case SQLITE_ROW:
            return ERROR_SUCCESS;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return ERROR_BUSY;
        case SQLITE_READONLY:
            return ERROR_WRITE_PROTECT;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return ERROR_BADDB;
        default:
            return ERROR_REGISTRY_IO_FAILED;
    }
}

// Names compare by their upper-case form, one UTF-16 unit at a time, which
// also gives the enumeration order.
QString Fold(const QString& name) {
    // The result is stored in the fold columns as well as used for lookups, so a change to this
    // mapping would put existing rows whose stored form differs out of reach.
    QString out = name;
    for (QChar& c : out)
        c = c.toUpper();
    return out;
}

int Exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

void PrintError(const QString& text) {
    PrintProblemLine(stderr, text);
}

enum class OpenResult { Ok, NotADatabase, Busy, Failed };

// Waits up to kBusyTimeoutMs for a lock another program holds, in short steps,
// so that a limit set meanwhile (a stop) ends the wait in time.
int BusyWait(void* state, int count) {
    auto* s = static_cast<HiveState*>(state);
    const int64_t now = MonotonicNs();
    // SQLite counts the calls made for one lock from 0, so 0 marks a new wait and restarts the
    // clock. Later calls measure from that same start, which keeps the total bounded however many
    // steps it takes.
    if (count == 0) {
        s->busySinceNs = now;
        s->lastWaitCut = false;
    }
    const int64_t ownLimit = s->busySinceNs + int64_t(kBusyTimeoutMs) * 1'000'000;
    const int64_t limit = std::min(ownLimit, g_waitLimitNs.load());
    // Returning 0 makes SQLite give up with SQLITE_BUSY, while 1 makes it try the lock again. The
    // flag records which limit ended the wait, so that HiveErrorText does not claim the full time
    // was waited.
    if (now >= limit) {
        s->lastWaitCut = limit < ownLimit;
        return 0;
    }
    // The last sleep is shortened so as not to overshoot: with 4 ms left it sleeps 4 ms, not 10.
    const int64_t step = std::min(limit - now, kBusyStepNs);
    const timespec pause{time_t(step / 1'000'000'000), long(step % 1'000'000'000)};
    nanosleep(&pause, nullptr);
    return 1;
}

// Returns the inode number, or 0 when the file is missing or cannot be examined.
ino_t FileId(const QString& file) {
    struct stat st {};
    return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_ino : 0;
}

// How a hive file is opened: for writing (the normal case), or only for
// reading when its folder or the file itself may not be written. A hive in
// write-ahead-log mode whose folder cannot take the log's index file opens
// only as immutable.
enum class Access { Write, Read, ReadImmutable };

// Asks for both tables and the root row with id 1, since every other key hangs below that row.
bool SchemaPresent(sqlite3* db) {
    SqliteStatement q(db,
                      "SELECT (SELECT count(*) FROM sqlite_master WHERE type = 'table' AND "
                      "name IN ('keys', 'vals')) = 2 AND EXISTS(SELECT 1 FROM keys WHERE id = 1)");
    return q.step() && q.integer(0) == 1;
}

// Sets *out only on Ok; every other result closes the connection and leaves the reason in *why.
// *checked is taken before the file is opened, so that MoveAside can tell whether the name still
// stands for the file that was found damaged.
OpenResult OpenChecked(const QString& file, Access access, sqlite3** out, QString* why, int* code,
                       ino_t* checked) {
    sqlite3* db = nullptr;
    const QByteArray name = QFile::encodeName(file);
    *checked = FileId(file);
    // SQLite opens by name, and would wait for good on a FIFO: only a
    // regular file (or none, to be made) is a hive.
    CheckedRead look;
    if (!look.Open(name.toStdString(), UINT64_MAX) &&
        look.GetFault() != CheckedRead::Fault::Missing) {
        *why = QFile::decodeName(QByteArray::fromStdString(look.Reason()));
        *code = SQLITE_CANTOPEN;
        return OpenResult::Failed;
    }
    int rc = SQLITE_OK;
    if (access == Access::Write) {
        rc = sqlite3_open_v2(name.constData(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                             nullptr);
    } else {
        // Percent-encoding keeps a '?', '#' or '%' in the folder name from being read as URI
        // syntax; only the slashes stay as they are.
        const QByteArray uri = "file:" + QUrl::toPercentEncoding(QString::fromLocal8Bit(name), "/") +
                               (access == Access::Read ? "?mode=ro" : "?immutable=1");
        rc = sqlite3_open_v2(uri.constData(), &db,
                             SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_FULLMUTEX, nullptr);
    }
    // The message belongs to the connection, so it is copied before the close. db is null only
    // when SQLite had no memory for a handle, and closing null does nothing.
    const auto failed = [&](int errorCode, OpenResult result) {
        *why = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        *code = errorCode;
        sqlite3_close_v2(db);
        return result;
    };
    if (rc != SQLITE_OK)
        return failed(rc, OpenResult::Failed);
    // Leaves the hive readable and writable by its owner alone, whatever the umask allowed when
    // SQLite created it.
    if (access == Access::Write)
        ::chmod(name.constData(), 0600);
    // Installed before the first statement, because the check below may already meet another
    // program's lock.
    sqlite3_busy_handler(db, BusyWait, &State());
    // With extended codes off, the comparisons with plain codes such as SQLITE_BUSY below hold.
    sqlite3_extended_result_codes(db, 0);

    // A sound database gives the single row "ok", a damaged one gives rows describing the damage.
    // A file that is no database at all gives no row and shows up in rc instead, so both have to
    // be looked at.
    bool intact = true;
    {
        SqliteStatement check(db, "PRAGMA quick_check");
        while (check.step()) {
            if (check.text(0) != QLatin1String("ok"))
                intact = false;
        }
        rc = check.rc();
    }
    // When the check ran to its end but reported damage, rc is SQLITE_DONE, whose text would
    // explain nothing; the text for SQLITE_CORRUPT is used in its place.
    if (rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT || !intact) {
        *why = QString::fromUtf8(sqlite3_errstr(rc == SQLITE_DONE ? SQLITE_CORRUPT : rc));
        *code = rc;
        sqlite3_close_v2(db);
        return OpenResult::NotADatabase;
    }
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
        return failed(rc, OpenResult::Busy);
    if (rc != SQLITE_DONE)
        return failed(rc, OpenResult::Failed);

    const bool writable = access == Access::Write && sqlite3_db_readonly(db, "main") == 0;
    // Reading needs no write lock: the schema is made only when it is missing,
    // so that a hive another program holds locked can still be read.
    if (writable) {
        // WAL lets a reader and a writer of two processes work at once.
        SqliteStatement wal(db, "PRAGMA journal_mode=WAL");
        while (wal.step()) {
        }
    }
    if (writable && !SchemaPresent(db)) {
        // Two processes may both find the schema missing. BEGIN IMMEDIATE lets one in at a time,
        // and IF NOT EXISTS and OR IGNORE turn the second run into a no-op. AUTOINCREMENT keeps
        // the id of a deleted key from being given out again, so an old handle cannot come to mean
        // another key of the same database.
        static const char* const kSchema =
            "BEGIN IMMEDIATE;"
            "CREATE TABLE IF NOT EXISTS keys("
            " id INTEGER PRIMARY KEY AUTOINCREMENT,"
            " parent INTEGER,"
            " name TEXT NOT NULL,"
            " fold TEXT NOT NULL,"
            " UNIQUE(parent, fold));"
            "CREATE TABLE IF NOT EXISTS vals("
            " key INTEGER NOT NULL,"
            " name TEXT NOT NULL,"
            " fold TEXT NOT NULL,"
            " type INTEGER NOT NULL,"
            " data,"
            " UNIQUE(key, fold));"
            "INSERT OR IGNORE INTO keys(id, parent, name, fold) VALUES(1, NULL, '', '');"
            "COMMIT;";
        rc = Exec(db, kSchema);
        if (rc != SQLITE_OK) {
            *why = QString::fromUtf8(sqlite3_errmsg(db));
            *code = rc;
            // sqlite3_exec stops at the first failing statement, which can leave the transaction
            // open. If BEGIN itself failed, this fails too and changes nothing.
            Exec(db, "ROLLBACK");
            sqlite3_close_v2(db);
            if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
                return OpenResult::Busy;
            return rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT ? OpenResult::NotADatabase
                                                               : OpenResult::Failed;
        }
    } else if (!SchemaPresent(db)) {
        *why = QStringLiteral("it holds no settings and cannot be written");
        *code = SQLITE_READONLY;
        sqlite3_close_v2(db);
        return OpenResult::Failed;
    }
    *out = db;
    return OpenResult::Ok;
}

// Moves an unreadable hive (and its write-ahead log) out of the way under a
// name with the time it was found.
bool MoveAside(const QString& file, ino_t checked, QString* aside) {
    // Another process may have moved it and started a new hive meanwhile.
    if (FileId(file) != checked)
        return true;
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = file + QStringLiteral(".corrupt-") + stamp;
    // Two damaged hives found within the same second get different names: the second one ends in
    // -2, the next in -3.
    for (int n = 2; QFile::exists(target); ++n) {
        target = file + QStringLiteral(".corrupt-") + stamp + QLatin1Char('-') + QString::number(n);
    }
    if (std::rename(QFile::encodeName(file).constData(), QFile::encodeName(target).constData()))
        return false;
    // The log belongs to the database that was moved and may hold its latest commits, so it
    // follows under the matching name and does not stay beside the new hive. The -shm file is only
    // an index that SQLite rebuilds from the log.
    const QString wal = file + QStringLiteral("-wal");
    if (QFile::exists(wal))
        QFile::rename(wal, target + QStringLiteral("-wal"));
    QFile::remove(file + QStringLiteral("-shm"));
    *aside = target;
    return true;
}

// Db tries again on every call while no database is open, so without this check one lasting
// failure would be printed each time. A different reason or file is printed again.
void ReportOnce(HiveState& s, const QString& file, const QString& text) {
    if (s.reportedFailure != file + text) {
        PrintError(text);
        s.reportedFailure = file + text;
    }
}

// Opens the database of the current configuration folder; caller holds the lock.
sqlite3* Db(HiveState& s) {
    const QString file = ConfigFolder() + QStringLiteral("/registry.db");
    if (s.db && s.file == file)
        return s.db;
    if (s.db && s.depth > 0)
        return s.db;  // never switch files inside a transaction
    s.CloseDb();

    QString why;
    int code = SQLITE_OK;
    sqlite3* db = nullptr;
    ino_t checked = 0;
    // Only a damaged file is replaced. Busy and Failed leave it where it is, because a lock or
    // missing rights say nothing about its content.
    OpenResult r = OpenChecked(file, Access::Write, &db, &why, &code, &checked);
    if (r == OpenResult::NotADatabase) {
        QString aside;
        if (MoveAside(file, checked, &aside)) {
            // An empty name with a true result means that another process replaced the file first:
            // nothing was moved, so nothing is reported, but the open is still tried again.
            if (!aside.isEmpty()) {
                PrintError(QStringLiteral("the settings hive %1 is not a readable database (%2); "
                                          "it was moved to %3 and a new hive was started")
                               .arg(file, why, aside));
            }
            r = OpenChecked(file, Access::Write, &db, &why, &code, &checked);
        } else {
            why = QStringLiteral("not a readable database, and it could not be moved aside");
        }
    }
    // A hive that may not be written (a read-only folder or file) is still
    // read, rather than running on defaults.
    if (r == OpenResult::Failed && QFile::exists(file)) {
        QString readWhy;
        int readCode = SQLITE_OK;
        // The reasons of these attempts go to readWhy, so that when they fail as well, the message
        // still names what stopped the normal open.
        r = OpenChecked(file, Access::Read, &db, &readWhy, &readCode, &checked);
        if (r == OpenResult::Failed)
            r = OpenChecked(file, Access::ReadImmutable, &db, &readWhy, &readCode, &checked);
        if (r == OpenResult::Busy) {
            why = readWhy;
            code = readCode;
        }
    }
    if (r == OpenResult::Busy) {
        s.openError = ERROR_BUSY;
        ReportOnce(s, file, HiveErrorText(ERROR_BUSY, file));
        return nullptr;
    }
    if (r != OpenResult::Ok) {
        s.openError = ERROR_REGISTRY_IO_FAILED;
        ReportOnce(s, file, QStringLiteral("cannot open the settings hive %1: %2").arg(file, why));
        return nullptr;
    }
    // Asks the connection and not the access mode used, because SQLite opens a write-protected
    // file for reading even when writing was requested.
    s.readOnly = sqlite3_db_readonly(db, "main") == 1;
    if (s.readOnly)
        ReportOnce(s, file, HiveErrorText(ERROR_WRITE_PROTECT, file));
    s.openError = ERROR_SUCCESS;
    s.db = db;
    s.file = file;
    return db;
}

// Splits a key path into names. A single trailing backslash is allowed, an
// empty name anywhere else is not.
int32_t SplitPath(const QString& path, QStringList* names) {
    names->clear();
    if (path.isEmpty())
        return ERROR_SUCCESS;
    QStringList parts = path.split(QLatin1Char('\\'));
    // "A\B\" splits into A, B and an empty part, which is dropped here. "A\\B" keeps its empty
    // middle part and a lone "\" keeps one of its two, so both give ERROR_BAD_PATHNAME. An empty
    // path gives no names and stands for the key itself.
    if (parts.size() > 1 && parts.last().isEmpty())
        parts.removeLast();
    for (const QString& p : parts) {
        if (p.isEmpty())
            return ERROR_BAD_PATHNAME;
        if (p.size() > kMaxKeyNameLength)
            return ERROR_INVALID_PARAMETER;
    }
    *names = parts;
    return ERROR_SUCCESS;
}

// Ids start at 1, so 0 and below are no handles. A positive id without a row is taken for a key
// deleted since, perhaps by another process.
int32_t CheckKey(sqlite3* db, HKEY key) {
    if (key.id <= 0)
        return ERROR_INVALID_HANDLE;
    SqliteStatement q(db, "SELECT 1 FROM keys WHERE id = ?");
    q.bind(1, key.id);
    if (q.step())
        return ERROR_SUCCESS;
    return q.rc() == SQLITE_DONE ? ERROR_KEY_DELETED : MapSqlite(q.rc());
}

// Finds the child `name` of parent; ERROR_FILE_NOT_FOUND when there is none.
int32_t FindChild(sqlite3* db, int64_t parent, const QString& name, int64_t* child) {
    SqliteStatement q(db, "SELECT id FROM keys WHERE parent = ? AND fold = ?");
    q.bind(1, parent).bind(2, Fold(name));
    if (q.step()) {
        *child = q.integer(0);
        return ERROR_SUCCESS;
    }
    return q.rc() == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : MapSqlite(q.rc());
}

int32_t Resolve(sqlite3* db, HKEY parent, const QString& subKey, HKEY* result) {
    QStringList names;
    int32_t rc = SplitPath(subKey, &names);
    if (rc == ERROR_SUCCESS)
        rc = CheckKey(db, parent);
    int64_t id = parent.id;
    // Walks down one name at a time, each found id becoming the parent for the next. With no names
    // the parent itself is the result; on failure *result stays untouched.
    for (const QString& n : names) {
        if (rc != ERROR_SUCCESS)
            break;
        rc = FindChild(db, id, n, &id);
    }
    if (rc == ERROR_SUCCESS)
        *result = HKEY{id};
    return rc;
}

bool IsText(int32_t type) {
    return type == REG_SZ || type == REG_EXPAND_SZ;
}

// Each type keeps its data in the column kind that holds it exactly.
RegData ColumnData(const SqliteStatement& q, int typeColumn, int dataColumn) {
    const auto type = int32_t(q.integer(typeColumn));
    if (IsText(type))
        return RegData{type, q.text(dataColumn), 0, {}};
    if (type == REG_DWORD || type == REG_QWORD) {
        // Older imports stored hex(4) and hex(b) data as raw bytes.
        const int64_t n =
            q.isBlob(dataColumn) ? LittleEndianNumber(q.blob(dataColumn)) : q.integer(dataColumn);
        // A DWORD keeps the low 32 bits as a signed number, so a stored 4294967295 is returned as
        // -1.
        return type == REG_DWORD ? RegData::Dword(int32_t(n)) : RegData::Qword(n);
    }
    return RegData::Raw(type, q.blob(dataColumn));
}

// The counterpart of ColumnData: text, number or raw bytes by type. The two have to change
// together, or stored values would be read from the wrong kind of column.
void BindData(SqliteStatement& q, int column, const RegData& data) {
    if (IsText(data.type)) {
        q.bind(column, data.text);
    } else if (data.type == REG_DWORD || data.type == REG_QWORD) {
        q.bind(column, data.number);
    } else {
        q.bindBlob(column, data.bytes);
    }
}

// Runs a read under the lock on the open database.
template <class F>
int32_t Reading(F body) {
    // The lock is held until body returns, so no other thread can close or switch the connection
    // meanwhile. Called inside a transaction, a read uses the same connection and sees the writes
    // not yet committed.
    HiveState& s = State();
    std::lock_guard lock(s.mutex);
    sqlite3* db = Db(s);
    if (!db)
        return s.openError;
    return body(db);
}

}  // namespace

namespace {

// The outermost call opens a real transaction and nested calls a savepoint inside it, for which
// `write` no longer chooses the kind of lock. Nothing reaches other processes before the outermost
// COMMIT.
int32_t RunTransaction(const std::function<int32_t()>& body, bool write) {
    const char* begin = write ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED";
    HiveState& s = State();
    std::lock_guard lock(s.mutex);
    sqlite3* db = Db(s);
    if (!db)
        return s.openError;
    if (write && s.readOnly)
        return ERROR_WRITE_PROTECT;
    const bool outer = s.depth == 0;
    // The name can be the same at every depth, because SQLite applies RELEASE and ROLLBACK TO to
    // the most recent savepoint of that name.
    int rc = Exec(db, outer ? begin : "SAVEPOINT nested");
    if (rc != SQLITE_OK)
        return MapSqlite(rc);
    // While depth is above 0, Db keeps the current connection even if the configuration folder
    // changes.
    ++s.depth;
    int32_t result = body();
    --s.depth;
    if (result == ERROR_SUCCESS) {
        rc = Exec(db, outer ? "COMMIT" : "RELEASE nested");
        if (rc == SQLITE_OK)
            return ERROR_SUCCESS;
        result = MapSqlite(rc);
    }
    // Reached when body failed and also when COMMIT or RELEASE did, since a failed COMMIT can
    // leave the transaction open.
    if (outer) {
        Exec(db, "ROLLBACK");
    } else {
        // ROLLBACK TO undoes the writes but leaves the savepoint in place; RELEASE then removes
        // it. The outer body receives the error and decides whether its own writes stand.
        Exec(db, "ROLLBACK TO nested");
        Exec(db, "RELEASE nested");
    }
    return result;
}

}  // namespace

// Writers take the write lock at the start, so that a transaction never has
// to upgrade a read lock (which a busy timeout cannot wait out).
int32_t Hive::Transaction(const std::function<int32_t()>& body) {
    return RunTransaction(body, true);
}

// The state is fixed by body's first read, not on entry, because BEGIN DEFERRED takes no lock by
// itself. It also works on a read-only hive.
int32_t Hive::Snapshot(const std::function<int32_t()>& body) {
    return RunTransaction(body, false);
}

// Creates each missing key on the way: for "A\B\C" with only A present, B is added below A and C
// below B. An existing key is simply returned. An error part way undoes the keys already added,
// and *result is set only after the commit.
int32_t Hive::CreateKey(HKEY parent, const QString& subKey, HKEY* result) {
    QStringList names;
    int32_t rc = SplitPath(subKey, &names);
    if (rc != ERROR_SUCCESS)
        return rc;
    HKEY found;
    rc = Transaction([&]() -> int32_t {
        // RunTransaction has opened the database and holds the lock while the body runs, so the
        // pointer can be taken straight from the state.
        sqlite3* db = State().db;
        int32_t r = CheckKey(db, parent);
        int64_t id = parent.id;
        for (const QString& n : names) {
            if (r != ERROR_SUCCESS)
                return r;
            // An error other than a missing child is caught by the test at the top of the next
            // round, or by the return after the last one.
            r = FindChild(db, id, n, &id);
            if (r == ERROR_FILE_NOT_FOUND) {
                SqliteStatement ins(db, "INSERT INTO keys(parent, name, fold) VALUES(?, ?, ?)");
                ins.bind(1, id).bind(2, n).bind(3, Fold(n));
                r = MapSqlite(ins.exec());
                id = sqlite3_last_insert_rowid(db);
            }
        }
        found = HKEY{id};
        return r;
    });
    if (rc == ERROR_SUCCESS)
        *result = found;
    return rc;
}

int32_t Hive::OpenKey(HKEY parent, const QString& subKey, HKEY* result) {
    return Reading([&](sqlite3* db) { return Resolve(db, parent, subKey, result); });
}

// Handles are plain row ids with nothing to release, so only the number is checked and the key
// stays usable.
int32_t Hive::CloseKey(HKEY key) {
    return key.id > 0 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

int32_t Hive::SetValue(HKEY key, const QString& name, const RegData& data) {
    return Transaction([&]() -> int32_t {
        sqlite3* db = State().db;
        if (int32_t r = CheckKey(db, key))
            return r;
        // An overwrite changes type and data only. The row keeps its rowid and first spelling, on
        // which the order given by Values depends.
        SqliteStatement up(db,
                           "INSERT INTO vals(key, name, fold, type, data) VALUES(?, ?, ?, ?, ?) "
                           "ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, "
                           "data = excluded.data");
        up.bind(1, key.id).bind(2, name).bind(3, Fold(name)).bind(4, data.type);
        BindData(up, 5, data);
        return MapSqlite(up.exec());
    });
}

int32_t Hive::QueryValue(HKEY key, const QString& name, RegData* data) {
    return Reading([&](sqlite3* db) -> int32_t {
        if (int32_t r = CheckKey(db, key))
            return r;
        SqliteStatement q(db, "SELECT type, data FROM vals WHERE key = ? AND fold = ?");
        q.bind(1, key.id).bind(2, Fold(name));
        // No row means two things: SQLITE_DONE is a value that does not exist, anything else a
        // failed read. Callers can thus tell an unset value from a busy hive.
        if (!q.step())
            return q.rc() == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : MapSqlite(q.rc());
        *data = ColumnData(q, 0, 1);
        return ERROR_SUCCESS;
    });
}

int32_t Hive::DeleteValue(HKEY key, const QString& name) {
    return Transaction([&]() -> int32_t {
        sqlite3* db = State().db;
        if (int32_t r = CheckKey(db, key))
            return r;
        SqliteStatement del(db, "DELETE FROM vals WHERE key = ? AND fold = ?");
        del.bind(1, key.id).bind(2, Fold(name));
        int32_t r = MapSqlite(del.exec());
        // Deleting nothing counts as success for SQLite, so the change count tells whether the
        // value existed.
        if (r == ERROR_SUCCESS && sqlite3_changes(db) == 0)
            r = ERROR_FILE_NOT_FOUND;
        return r;
    });
}

int32_t Hive::EnumKey(HKEY key, int32_t index, int32_t bufferChars, QString* name) {
    return Reading([&](sqlite3* db) -> int32_t {
        if (int32_t r = CheckKey(db, key))
            return r;
        if (index < 0)
            return ERROR_NO_MORE_ITEMS;
        // The position is counted afresh on each call, so adding or deleting a subkey during an
        // enumeration shifts the later ones. An index past the end gives no row and ends the
        // enumeration.
        SqliteStatement q(db,
                          "SELECT name FROM keys WHERE parent = ? ORDER BY fold LIMIT 1 OFFSET ?");
        q.bind(1, key.id).bind(2, int64_t(index));
        if (!q.step())
            return q.rc() == SQLITE_DONE ? ERROR_NO_MORE_ITEMS : MapSqlite(q.rc());
        const QString found = q.text(0);
        // The extra one is for the terminator: a name of 10 characters needs bufferChars of at
        // least 11.
        if (found.size() + 1 > bufferChars)
            return ERROR_MORE_DATA;
        *name = found;
        return ERROR_SUCCESS;
    });
}

int32_t Hive::Values(HKEY key, std::vector<RegValue>* values) {
    return Reading([&](sqlite3* db) -> int32_t {
        if (int32_t r = CheckKey(db, key))
            return r;
        values->clear();
        SqliteStatement q(db, "SELECT name, type, data FROM vals WHERE key = ? ORDER BY rowid");
        q.bind(1, key.id);
        while (q.step())
            values->push_back(RegValue{q.text(0), ColumnData(q, 1, 2)});
        return MapSqlite(q.rc());
    });
}

int32_t Hive::DeleteKey(HKEY parent, const QString& subKey) {
    return Transaction([&]() -> int32_t {
        sqlite3* db = State().db;
        HKEY target;
        if (int32_t r = Resolve(db, parent, subKey, &target))
            return r;
        // An empty subKey resolves to the parent itself, so the root can arrive here; without its
        // row every lookup would fail.
        if (target == HKEY_CURRENT_USER)
            return ERROR_ACCESS_DENIED;
        {
            SqliteStatement kids(db, "SELECT 1 FROM keys WHERE parent = ? LIMIT 1");
            kids.bind(1, target.id);
            if (kids.step())
                return ERROR_ACCESS_DENIED;
            if (kids.rc() != SQLITE_DONE)
                return MapSqlite(kids.rc());
        }
        // The schema has no foreign keys, so the values are deleted by hand, in the same
        // transaction as the key, or they would remain without one.
        SqliteStatement vals(db, "DELETE FROM vals WHERE key = ?");
        vals.bind(1, target.id);
        if (int32_t r = MapSqlite(vals.exec()))
            return r;
        SqliteStatement key(db, "DELETE FROM keys WHERE id = ?");
        key.bind(1, target.id);
        return MapSqlite(key.exec());
    });
}

void Hive::LimitWaits(int ms) {
    // Works on the global atomic alone and touches neither State nor its mutex, which the
    // interrupted thread may be holding.
    const int64_t limit = MonotonicNs() + int64_t(ms) * 1'000'000;
    int64_t current = g_waitLimitNs.load();
    // A failed exchange reloads current, so the loop ends once the limit is stored or an earlier
    // one is found. After a limit 500 ms away, a call with 2000 changes nothing.
    while (limit < current && !g_waitLimitNs.compare_exchange_weak(current, limit)) {
    }
}

QString Hive::FileName() {
    return ConfigFolder() + QStringLiteral("/registry.db");
}

void Hive::Close() {
    HiveState& s = State();
    std::lock_guard lock(s.mutex);
    s.CloseDb();
    // Forgets what was reported, so a failure that persists after reopening is printed again.
    s.reportedFailure.clear();
}

QString HiveErrorText(int32_t rc, const QString& file) {
    const QString hive = file.isEmpty() ? Hive::FileName() : file;
    switch (rc) {
        case ERROR_BUSY:
            if (State().lastWaitCut)
                return QStringLiteral(
                           "the settings store %1 is busy: another program holds it "
                           "locked, and a program that was stopped waits no longer")
                    .arg(hive);
            return QStringLiteral("the settings store %1 is busy: another program has held it "
                                  "locked for %2 seconds")
                .arg(hive)
                .arg(kBusyTimeoutMs / 1000);
        case ERROR_WRITE_PROTECT:
            return QStringLiteral("the settings hive %1 is read-only: settings are read but "
                                  "cannot be saved")
                .arg(hive);
        default:
            return QStringLiteral("the settings hive %1 could not be used (error %2)")
                .arg(hive)
                .arg(rc);
    }
}
