#include "engine/ResultTableModel.h"

#include "settings/ForeignText.h"
#include <algorithm>

#include <QDate>
#include <QSize>

#include "engine/PingReply.h"

namespace {

struct ColumnInfo {
    const char* header;
    int width;
};

// Indexed by Column value, so the entries must keep the enum's order; a swapped pair would put a
// header and width over another field's cells.
constexpr ColumnInfo kColumns[ResultTableModel::kColumnCount] = {
    {"Date", 65},          {"Time", 55},
    {"Response Time", 90}, {"Ping Adress", 75},
    {"Ping Bytes", 65},    {"Ping Time", 65},
    {"Ping TTL", 60},      {"Message Data", 200},
    {"Persistent", 75},    {"Program Messages", 150},
};

constexpr int64_t kSecsPerDay = 86400;
constexpr qint64 kJulianDayOf1970 = 2440588;

// The timestamp's own wall-clock reading, counted as if it were UTC: reading
// and formatting it needs no time-zone lookup and shows what the caller saw.
int64_t WallClockSecs(const QDateTime& t) {
    // An invalid timestamp counts as 0 and is later shown as 1970-01-01 00:00:00.
    if (!t.isValid())
        return 0;
    // Whole days times 86400 plus the seconds of the day, milliseconds cut off: one second past
    // midnight on the second day gives 1 * 86400 + 1 = 86401.
    return (t.date().toJulianDay() - kJulianDayOf1970) * kSecsPerDay +
           t.time().msecsSinceStartOfDay() / 1000;
}

// C++ division cuts toward zero, which would put times before 1970 on the wrong day. For -1 /
// 86400 the quotient is 0 with a remainder and differing signs, so 1 is taken off and the result
// is -1. b must not be 0.
int64_t FloorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Accepts only text that the number prints back unchanged, so keeping the int loses nothing: "007"
// parses but would come back as "7" and is refused. On refusal *value stays as it was.
bool PlainNumber(const QString& text, int32_t* value) {
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok || QString::number(n) != text)
        return false;
    *value = n;
    return true;
}

// Failure texts of the ping library may end in a line feed; a cell (and a
// line of the results file) must not.
QString WithoutLineEnd(QString text) {
    // A loop, because the text may end in several line ends or in CR LF; breaks inside the text
    // stay.
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    return text;
}

}  // namespace

ResultTableModel::ResultTableModel(QObject* parent) : QAbstractTableModel(parent) {}

QString ResultTableModel::HeaderText(Column c) {
    return QString::fromLatin1(kColumns[c].header);
}

int ResultTableModel::InitialWidthOf(Column c) {
    return kColumns[c].width;
}

void ResultTableModel::ClearAll() {
    beginResetModel();
    visible_.clear();
    rows_.clear();
    texts_.clear();
    textIndex_.clear();
    lastInterned_ = 0;
    messages_.clear();
    endResetModel();
}

void ResultTableModel::ShowColumns(int16_t VisibleResultColumns) {
    if (!visible_.empty() || !rows_.empty())
        ClearAll();
    std::vector<Column> columns;
    for (int c = 0; c < kColumnCount; ++c) {
        // A mask of 5 (1 + 4) selects Date and ResponseTime, in that order.
        if (VisibleResultColumns & (1 << c))
            columns.push_back(static_cast<Column>(c));
    }
    // Without a selected column the range below would end at -1, which is not a valid insertion.
    if (columns.empty())
        return;
    // Views size new columns from their header hints as they arrive.
    beginInsertColumns(QModelIndex(), 0, static_cast<int>(columns.size()) - 1);
    visible_ = std::move(columns);
    endInsertColumns();
}

uint32_t ResultTableModel::Intern(const QString& text) {
    // Rows mostly repeat the text of the row before: no hashing for them.
    if (lastInterned_ < texts_.size() && texts_[lastInterned_] == text)
        return lastInterned_;
    const auto it = textIndex_.constFind(text);
    if (it != textIndex_.constEnd())
        return lastInterned_ = it.value();
    const auto index = static_cast<uint32_t>(texts_.size());
    // Data descriptions and ping texts carry settings and host names from outside.
    texts_.push_back(PrintableText(text));
    textIndex_.insert(text, index);
    return lastInterned_ = index;
}

// Qt requires the insertion to be announced before rows_ grows; first and last are the same
// because one row is added.
void ResultTableModel::AppendRow(const Row& row) {
    const int at = RowCount();
    beginInsertRows(QModelIndex(), at, at);
    rows_.push_back(row);
    endInsertRows();
}

void ResultTableModel::AddResultRow(const QDateTime& timestamp, const QString& messageDataText,
                                    bool persistent, uint32_t responseTime,
                                    const QString& pingReply, bool showPingStatistics,
                                    int64_t responseUs) {
    AddResultRow(WallClockSecs(timestamp), messageDataText, persistent, responseTime, pingReply,
                 showPingStatistics, responseUs);
}

void ResultTableModel::AddResultRow(int64_t wallClockSecs, const QString& messageDataText,
                                    bool persistent, uint32_t responseTime,
                                    const QString& pingReply, bool showPingStatistics,
                                    int64_t responseUs) {
    Row row{};
    row.localSecs = wallClockSecs;
    row.responseTime = responseTime;
    // Clamped so that a negative figure becomes 0 and one beyond 32 bits (about 71 minutes) stays
    // at the maximum instead of wrapping round.
    row.responseUs = static_cast<uint32_t>(std::clamp<int64_t>(responseUs, 0, UINT32_MAX));
    row.text = Intern(messageDataText);
    // Stored per row, so a later setTimerResolution leaves the text of earlier rows unchanged.
    row.resolution = timerResolution_;
    row.flags = persistent ? kPersistent : 0;
    if (showPingStatistics) {
        row.flags |= kPingShown;
        const QString separator = QStringLiteral(", ");
        const QStringList parts = pingReply.split(separator);
        // The usual reply keeps only its address as text; anything else is
        // kept whole and split when shown.
        if (!pingReply.contains(separator) || parts.size() < 4 ||
            !PlainNumber(parts.at(1), &row.pingBytes) || !PlainNumber(parts.at(2), &row.pingTime) ||
            !PlainNumber(parts.at(3), &row.pingTtl)) {
            // Some numbers may already be filled in when a later part fails; the flag makes
            // FieldText ignore them and use the kept text.
            row.flags |= kPingRaw;
            row.pingText = Intern(WithoutLineEnd(pingReply));
        } else {
            // The split takes out only commas followed by a blank, so one standing alone could
            // still be in the address.
            row.pingText = Intern(QString(parts.at(0)).remove(QLatin1Char(',')));
        }
    }
    AppendRow(row);
}

// The row is not range-checked here: the caller must pass 0 to RowCount() - 1. Stored figures are
// unsigned, so -1 cannot be mistaken for a measurement.
int64_t ResultTableModel::ResponseMicroseconds(int row) const {
    const Row& r = rows_[static_cast<size_t>(row)];
    return (r.flags & kProgramMessage) ? -1 : r.responseUs;
}

bool ResultTableModel::AddProgramMessage(const QString& text, bool showPingStatistics,
                                         const QDateTime& now) {
    bool visible = false;
    for (Column c : visible_)
        visible = visible || c == ProgramMessages;
    if (!visible)
        return false;
    Row row{};
    row.localSecs = WallClockSecs(now);
    row.text = static_cast<uint32_t>(messages_.size());
    row.resolution = timerResolution_;
    row.flags = kProgramMessage | (showPingStatistics ? kPingShown : 0);
    // Brokers' and servers' words, file names: none may end the row early.
    messages_.push_back(PrintableText(text));
    AppendRow(row);
    return true;
}

// row.text points into messages_ for a program message and into texts_ otherwise, so the message
// flag has to be checked before it is used.
QString ResultTableModel::FieldText(const Row& row, Column c) const {
    const bool message = row.flags & kProgramMessage;
    const bool pingShown = row.flags & kPingShown;
    switch (c) {
        case Date:
            return QDate::fromJulianDay(kJulianDayOf1970 + FloorDiv(row.localSecs, kSecsPerDay))
                .toString(QStringLiteral("yyyy-MM-dd"));
        case Time: {
            // The floored day keeps this within 0 to 86399 even before 1970: for -1 the day is -1,
            // and -1 + 86400 = 86399 is shown as 23:59:59.
            const int64_t s = row.localSecs - FloorDiv(row.localSecs, kSecsPerDay) * kSecsPerDay;
            return QString::asprintf("%02d:%02d:%02d", static_cast<int>(s / 3600),
                                     static_cast<int>(s / 60 % 60), static_cast<int>(s % 60));
        }
        case ResponseTime:
            return message ? QString() : ResolutionText(row.responseTime, row.resolution);
        case PingAdress:
        case PingBytes:
        case PingTime:
        case PingTTL: {
            // A message row has no reply, so its ping cells are empty while ping statistics are on
            // and "NA" while they are off.
            if (message)
                return pingShown ? QString() : QStringLiteral("NA");
            if (!pingShown)
                return QStringLiteral("NA");
            if (row.flags & kPingRaw) {
                // Split again for each ping cell asked for; that costs time on unusual replies but
                // keeps the row small.
                const PingColumns p = SplitPingReply(texts_[row.pingText], true, row.resolution);
                return c == PingAdress  ? p.address
                       : c == PingBytes ? p.bytes
                       : c == PingTime  ? p.time
                                        : p.ttl;
            }
            if (c == PingAdress)
                return texts_[row.pingText];
            if (c == PingBytes)
                return QString::number(row.pingBytes);
            if (c == PingTime)
                return ResolutionText(row.pingTime, row.resolution);
            return QString::number(row.pingTtl);
        }
        case MessageData:
            return message ? QString() : texts_[row.text];
        case Persistent:
            return message
                       ? QString()
                       : (row.flags & kPersistent ? QStringLiteral("Yes") : QStringLiteral("No"));
        case ProgramMessages:
            return message ? messages_[row.text] : QString();
    }
    return QString();
}

QStringList ResultTableModel::HeaderTexts() const {
    QStringList texts;
    for (Column c : visible_)
        texts << HeaderText(c);
    return texts;
}

int ResultTableModel::InitialWidth(int column) const {
    if (column < 0 || column >= VisibleColumnCount())
        return 0;
    return InitialWidthOf(visible_[static_cast<size_t>(column)]);
}

QString ResultTableModel::CellText(int row, int column) const {
    // Out-of-range positions give an empty text, so callers need no check of their own.
    if (row < 0 || row >= RowCount() || column < 0 || column >= VisibleColumnCount()) {
        return QString();
    }
    return FieldText(rows_[static_cast<size_t>(row)], visible_[static_cast<size_t>(column)]);
}

// Uses the same cell texts as the view, visible columns only. Empty cells keep their separators,
// so the fields stay in line with HeaderTexts.
QString ResultTableModel::RowLine(int row) const {
    QStringList cells;
    for (int c = 0; c < VisibleColumnCount(); ++c)
        cells << CellText(row, c);
    return cells.join(QStringLiteral(", "));
}

bool ResultTableModel::IsProgramMessage(int row) const {
    return row >= 0 && row < RowCount() &&
           (rows_[static_cast<size_t>(row)].flags & kProgramMessage);
}

int ResultTableModel::rowCount(const QModelIndex& parent) const {
    // Cells have no children; a table model must report 0 under a valid parent, or views would
    // take it for a tree.
    return parent.isValid() ? 0 : RowCount();
}

int ResultTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : VisibleColumnCount();
}

QVariant ResultTableModel::data(const QModelIndex& index, int role) const {
    // An index made by another model, such as a proxy, is refused, since its row and column need
    // not match the ones here.
    if (role != Qt::DisplayRole || !index.isValid() || index.model() != this)
        return QVariant();
    return CellText(index.row(), index.column());
}

QVariant ResultTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= VisibleColumnCount()) {
        // Vertical headers get Qt's default, the row number counted from 1.
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    if (role == Qt::DisplayRole)
        return HeaderText(visible_[static_cast<size_t>(section)]);
    if (role == Qt::SizeHintRole)
        return QSize(InitialWidth(section), kHeaderHintHeight);
    return QVariant();
}
