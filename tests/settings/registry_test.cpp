/*
 * Tests the registry functions and the file-backed hive beneath them. The upper layer
 * (SaveRegValue, GetRegValue, SetRegValue, QueryRegValue, DeleteRegKey) converts between stored
 * data and Qt values, while the Hive calls work on keys, handles and typed data. Most tests write
 * through one layer and read through the other. They fix the result codes callers rely on, the
 * rules for names and paths, the order of enumeration, the rollback of a failed transaction, and
 * the place and file modes of the database.
 */
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QVariant>

#include "FreshHive.h"
#include "settings/Paths.h"
#include "settings/modRegistry.h"

namespace {

using Registry = FreshHive;

// Returns the permission bits without the file type, or -1, which equals no mode, when the path
// cannot be read.
int Mode(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 0777);
}

TEST_F(Registry, MissingKeyGivesEmptyTextMissingValueGivesDefault) {
    // The default stands in only for a missing value in an existing key; when the key itself is
    // missing, the result is empty text.
    EXPECT_EQ(GetRegValue("SOFTWARE\\Nowhere", "Name", "dflt"), "");
    SaveRegValue("SOFTWARE\\There", "Other", "x", REG_SZ);
    EXPECT_EQ(GetRegValue("SOFTWARE\\There", "Name", "dflt"), "dflt");
    EXPECT_EQ(GetRegValue("SOFTWARE\\There", "Other", "dflt"), "x");
}

TEST_F(Registry, StoredTextsAndNumbersReadBackAsText) {
    const QString key = "SOFTWARE\\T";
    SaveRegValue(key, "Dword7", 7, REG_DWORD);
    SaveRegValue(key, "DwordNeg", -1, REG_DWORD);
    SaveRegValue(key, "Flag", true, REG_SZ);
    SaveRegValue(key, "Padded", "  a \"b\\c\"  ", REG_SZ);
    SaveRegValue(key, "Empty", "", REG_SZ);
    EXPECT_EQ(GetRegValue(key, "Dword7", "d"), "7");
    EXPECT_EQ(GetRegValue(key, "DwordNeg", "d"), "-1");
    EXPECT_EQ(GetRegValue(key, "Flag", "d"), "True");
    EXPECT_EQ(GetRegValue(key, "Padded", "d"), "  a \"b\\c\"  ");
    // A stored empty text counts as present, so the default is not used.
    EXPECT_EQ(GetRegValue(key, "Empty", "d"), "");

    HKEY h;
    ASSERT_EQ(Hive::OpenKey(HKEY_CURRENT_USER, key, &h), ERROR_SUCCESS);
    QVariant v;
    ASSERT_EQ(QueryRegValue(h, "Dword7", v), ERROR_SUCCESS);
    // The query keeps the number type; the conversion to text happens in GetRegValue().
    EXPECT_EQ(v.typeId(), QMetaType::Int);
    EXPECT_EQ(v.toInt(), 7);
}

TEST_F(Registry, NamesCompareWithoutCaseAndKeepFirstSpelling) {
    SaveRegValue("Software\\Brondel\\Kavelin", "QueueManager", "one", REG_SZ);
    // Another case and a trailing backslash, yet the same key and value: the data is replaced, and
    // both names keep their first spelling.
    SaveRegValue("SOFTWARE\\BRONDEL\\KAVELIN\\", "QUEUEMANAGER", "two", REG_SZ);
    EXPECT_EQ(GetRegValue("software\\brondel\\kavelin", "queuemanager", ""), "two");

    HKEY h;
    ASSERT_EQ(Hive::OpenKey(HKEY_CURRENT_USER, "SOFTWARE\\BRONDEL\\KAVELIN", &h), ERROR_SUCCESS);
    std::vector<RegValue> values;
    ASSERT_EQ(Hive::Values(h, &values), ERROR_SUCCESS);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].name, "QueueManager");
    QString name;
    ASSERT_EQ(Hive::EnumKey(HKEY_CURRENT_USER, 0, 256, &name), ERROR_SUCCESS);
    EXPECT_EQ(name, "Software");
}

TEST_F(Registry, SetRegValueConversions) {
    HKEY h;
    ASSERT_EQ(Hive::CreateKey(HKEY_CURRENT_USER, "SOFTWARE\\S", &h), ERROR_SUCCESS);
    struct Case {
        const char* name;
        int32_t type;
        QVariant value;
        int32_t rc;
        QString stored;  // as GetRegValue reads it; "<none>" when nothing was written
    };
    // Binary data reports success but writes nothing, so the code alone does not prove a write. 1
    // << 32 is too large for a DWORD. Halves round to the even neighbour, 2.5 to 2 and 3.5 to 4.
    // True becomes -1 as a number.
    const Case cases[] = {
        {"Binary", REG_BINARY, QVariant("x"), ERROR_SUCCESS, "<none>"},
        {"BadNumber", REG_DWORD, QVariant("abc"), ERROR_INVALID_PARAMETER, "<none>"},
        {"TooBig", REG_DWORD, QVariant(qlonglong(1) << 32), ERROR_INVALID_PARAMETER, "<none>"},
        {"HalfDown", REG_DWORD, QVariant(2.5), ERROR_SUCCESS, "2"},
        {"HalfUp", REG_DWORD, QVariant(3.5), ERROR_SUCCESS, "4"},
        {"TextNumber", REG_DWORD, QVariant("-42"), ERROR_SUCCESS, "-42"},
        {"BoolTrue", REG_DWORD, QVariant(true), ERROR_SUCCESS, "-1"},
        {"Number", REG_SZ, QVariant(65280), ERROR_SUCCESS, "65280"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SetRegValue(h, c.name, c.type, c.value), c.rc);
        EXPECT_EQ(GetRegValue("SOFTWARE\\S", c.name, "<none>"), c.stored);
    }
}

TEST_F(Registry, QueryRegValueResultCodes) {
    HKEY h;
    ASSERT_EQ(Hive::CreateKey(HKEY_CURRENT_USER, "SOFTWARE\\Q", &h), ERROR_SUCCESS);
    ASSERT_EQ(Hive::SetValue(h, "Raw", RegData::Raw(REG_BINARY, "\x01\x02")), ERROR_SUCCESS);
    QVariant v;
    EXPECT_EQ(QueryRegValue(h, "Missing", v), ERROR_FILE_NOT_FOUND);
    // The value exists but its type has no conversion, which gives -1 and an empty variant.
    // GetRegValue() turns this into empty text, not into the default.
    EXPECT_EQ(QueryRegValue(h, "Raw", v), -1);
    EXPECT_FALSE(v.isValid());
    EXPECT_EQ(GetRegValue("SOFTWARE\\Q", "Raw", "d"), "");
    // A handle that was never opened must not look like a missing value, or callers would go on
    // with defaults.
    const int32_t unopened = QueryRegValue(HKEY{}, "Raw", v);
    EXPECT_NE(unopened, ERROR_SUCCESS);
    EXPECT_NE(unopened, ERROR_FILE_NOT_FOUND);

    ASSERT_EQ(DeleteRegKey(HKEY_CURRENT_USER, "SOFTWARE\\Q"), ERROR_SUCCESS);
    EXPECT_EQ(QueryRegValue(h, "Raw", v), ERROR_KEY_DELETED);  // stale handle
}

TEST_F(Registry, DeleteRegKeyRemovesDepthFirstAndKeepsSiblings) {
    SaveRegValue("SOFTWARE\\A\\B\\C", "v", "1", REG_SZ);
    SaveRegValue("SOFTWARE\\A\\B\\D", "v", "1", REG_SZ);
    SaveRegValue("SOFTWARE\\A\\E", "v", "1", REG_SZ);
    SaveRegValue("SOFTWARE\\A", "top", "1", REG_SZ);
    SaveRegValue("SOFTWARE\\Sibling", "v", "1", REG_SZ);

    // An empty path is refused; otherwise it would mean the hive's top key and everything below
    // it.
    EXPECT_EQ(DeleteRegKey(HKEY_CURRENT_USER, ""), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetRegValue("SOFTWARE\\A", "top", "gone"), "1");
    EXPECT_EQ(DeleteRegKey(HKEY_CURRENT_USER, "SOFTWARE\\Missing"), ERROR_FILE_NOT_FOUND);

    EXPECT_EQ(DeleteRegKey(HKEY_CURRENT_USER, "software\\a"), ERROR_SUCCESS);
    HKEY h;
    EXPECT_EQ(Hive::OpenKey(HKEY_CURRENT_USER, "SOFTWARE\\A", &h), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetRegValue("SOFTWARE\\Sibling", "v", "gone"), "1");
    // A key with subkeys cannot be removed by the single-key primitive.
    SaveRegValue("SOFTWARE\\P\\Q", "v", "1", REG_SZ);
    // Callers that want the whole tree gone need DeleteRegKey(), which removes the subkeys first.
    EXPECT_EQ(Hive::DeleteKey(HKEY_CURRENT_USER, "SOFTWARE\\P"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Hive::DeleteKey(HKEY_CURRENT_USER, ""), ERROR_ACCESS_DENIED);
}

TEST_F(Registry, EnumKeyOrderWithoutCaseAndLimits) {
    for (const char* n : {"beta", "ALPHA2", "Alpha", "gamma", "A_B"})
        SaveRegValue(QString("SOFTWARE\\E\\") + n, "v", "1", REG_SZ);
    HKEY h;
    ASSERT_EQ(Hive::OpenKey(HKEY_CURRENT_USER, "SOFTWARE\\E", &h), ERROR_SUCCESS);
    QStringList names;
    QString name;
    int32_t rc;
    // The index runs until the call fails, and rc keeps the code that ended the loop, so the check
    // below can tell the normal end from an error.
    for (int i = 0; (rc = Hive::EnumKey(h, i, 256, &name)) == ERROR_SUCCESS; ++i)
        names << name;
    EXPECT_EQ(rc, ERROR_NO_MORE_ITEMS);
    // Upper-case order, so "_" sorts after the letters.
    EXPECT_EQ(names, QStringList({"Alpha", "ALPHA2", "A_B", "beta", "gamma"}));
    // The size counts the terminator, so the five letters of "Alpha" need 6.
    EXPECT_EQ(Hive::EnumKey(h, 0, 5, &name), ERROR_MORE_DATA);  // "Alpha" + terminator
}

TEST_F(Registry, KeyPathRules) {
    HKEY h;
    EXPECT_EQ(Hive::CreateKey(HKEY_CURRENT_USER, "SOFTWARE\\\\X", &h), ERROR_BAD_PATHNAME);
    EXPECT_EQ(Hive::CreateKey(HKEY_CURRENT_USER, "\\SOFTWARE", &h), ERROR_BAD_PATHNAME);
    // One character more than the 255 a key name may have.
    EXPECT_EQ(Hive::CreateKey(HKEY_CURRENT_USER, "SOFTWARE\\" + QString(256, 'n'), &h),
              ERROR_INVALID_PARAMETER);
    // The refused paths above must not leave their valid first part behind, so SOFTWARE does not
    // exist yet.
    EXPECT_EQ(Hive::OpenKey(HKEY_CURRENT_USER, "SOFTWARE", &h), ERROR_FILE_NOT_FOUND);
    // A single trailing backslash is accepted and ignored, unlike a leading or doubled one; both
    // spellings give equal handles.
    ASSERT_EQ(Hive::CreateKey(HKEY_CURRENT_USER, "SOFTWARE\\Y\\", &h), ERROR_SUCCESS);
    HKEY same;
    ASSERT_EQ(Hive::OpenKey(HKEY_CURRENT_USER, "SOFTWARE\\Y", &same), ERROR_SUCCESS);
    EXPECT_EQ(h, same);
}

TEST_F(Registry, FailedTransactionLeavesNothing) {
    // A result other than ERROR_SUCCESS rolls back what the callback wrote, including the key it
    // created, and is passed on to the caller.
    const int32_t rc = Hive::Transaction([] {
        SaveRegValue("SOFTWARE\\Tx", "a", "1", REG_SZ);
        return ERROR_INVALID_PARAMETER;
    });
    EXPECT_EQ(rc, ERROR_INVALID_PARAMETER);
    HKEY h;
    EXPECT_EQ(Hive::OpenKey(HKEY_CURRENT_USER, "SOFTWARE\\Tx", &h), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, HiveLivesOwnerOnlyInTheConfigFolder) {
    SaveRegValue("SOFTWARE\\P", "v", "1", REG_SZ);
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    ASSERT_FALSE(config.isEmpty());
    EXPECT_EQ(Hive::FileName(), config + "/Brondel/KAVELIN/registry.db");
    EXPECT_EQ(Mode(config + "/Brondel"), 0700);
    EXPECT_EQ(Mode(config + "/Brondel/KAVELIN"), 0700);
    EXPECT_EQ(Mode(Hive::FileName()), 0600);

    // The hive must be closed before the variable changes, because an open one would go on using
    // the old file.
    Hive::Close();
    ::unsetenv("XDG_CONFIG_HOME");
    // Without the variable the folder falls back to .config in the home folder, with the same
    // owner-only mode.
    EXPECT_EQ(ConfigFolder(), QDir::homePath() + "/.config/Brondel/KAVELIN");
    EXPECT_EQ(Mode(QDir::homePath() + "/.config/Brondel/KAVELIN"), 0700);
    // A fresh hive in the new place knows nothing of the old one.
    EXPECT_EQ(GetRegValue("SOFTWARE\\P", "v", "d"), "");
    Hive::Close();
    ::setenv("XDG_CONFIG_HOME", config.toLocal8Bit().constData(), 1);
    // Closing and switching back finds the first file again with its value, so the two places do
    // not share data.
    EXPECT_EQ(GetRegValue("SOFTWARE\\P", "v", "d"), "1");
    EXPECT_EQ(DataFolder(), qEnvironmentVariable("XDG_DATA_HOME") + "/Brondel/KAVELIN");
}

}  // namespace
