#pragma once

#include <cstdint>
#include <vector>

#include <QAbstractTableModel>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

// The result table: one row per measurement point and per program message.
// Rows are stored as typed values and formatted only when a view asks, so a
// million rows stay small.
class ResultTableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    // Bit order of VisibleResultColumns (bit = 1 << Column).
    enum Column {
        Date,
        Time,
        ResponseTime,
        PingAdress,
        PingBytes,
        PingTime,
        PingTTL,
        MessageData,
        Persistent,
        ProgramMessages
    };
    static constexpr int kColumnCount = 10;

    explicit ResultTableModel(QObject* parent = nullptr);

    // Empties the table (a reset), then inserts the visible columns in bit order.
    void ShowColumns(int16_t VisibleResultColumns);
    // Removes all columns and rows.
    void ClearAll();
    void setTimerResolution(int16_t resolution) { timerResolution_ = resolution; }
    int16_t TimerResolution() const { return timerResolution_; }

    // responseUs: the same round trip in microseconds, kept beside the
    // milliseconds that the table shows.
    void AddResultRow(const QDateTime& timestamp, const QString& messageDataText, bool persistent,
                      uint32_t responseTime, const QString& pingReply, bool showPingStatistics,
                      int64_t responseUs = 0);
    // The same with the timestamp's wall-clock reading in seconds since
    // 1970-01-01 00:00, counted as if it were UTC.
    void AddResultRow(int64_t wallClockSecs, const QString& messageDataText, bool persistent,
                      uint32_t responseTime, const QString& pingReply, bool showPingStatistics,
                      int64_t responseUs);
    // False, and nothing recorded, when "Program Messages" is not visible.
    bool AddProgramMessage(const QString& text, bool showPingStatistics, const QDateTime& now);

    QStringList HeaderTexts() const;
    // Width of visible column `column` before any automatic sizing.
    int InitialWidth(int column) const;
    // Which field a visible column shows.
    Column VisibleColumn(int column) const { return visible_[static_cast<size_t>(column)]; }
    int VisibleColumnCount() const { return static_cast<int>(visible_.size()); }
    QString CellText(int row, int column) const;
    // Cells of the row joined by ", " (a line of the results file).
    QString RowLine(int row) const;
    int RowCount() const { return static_cast<int>(rows_.size()); }
    bool IsProgramMessage(int row) const;
    // Microseconds of a measurement row; -1 for a program message.
    int64_t ResponseMicroseconds(int row) const;

    static QString HeaderText(Column c);
    static int InitialWidthOf(Column c);
    // Height given with the header's size hint (the width is the initial width).
    static constexpr int kHeaderHintHeight = 20;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

  private:
    friend class ResultRowWriter;  // the results file's rows, formatted from the stored values

    enum RowFlag : uint8_t {
        kProgramMessage = 1,
        kPersistent = 2,
        kPingShown = 4,  // ShowPingStatistics was on for this row
        kPingRaw = 8,    // ping reply kept as text, split when shown
    };

    struct Row {
        int64_t localSecs;      // wall-clock time of the row, seconds since 1970-01-01 00:00
        uint32_t responseTime;  // ms
        uint32_t responseUs;    // the same in microseconds (fills what was padding)
        uint32_t text;          // message-data text (texts_) or message (messages_)
        uint32_t pingText;      // ping address, or the whole reply when kPingRaw (texts_)
        int32_t pingBytes;
        int32_t pingTime;
        int32_t pingTtl;
        int16_t resolution;  // TimerResolution when the row was added
        uint8_t flags;
    };
    static_assert(sizeof(Row) == 40, "a million rows must stay small");

    uint32_t Intern(const QString& text);
    void AppendRow(const Row& row);
    QString FieldText(const Row& row, Column c) const;

    std::vector<Column> visible_;
    std::vector<Row> rows_;
    std::vector<QString> texts_;  // distinct texts shared by rows
    QHash<QString, uint32_t> textIndex_;
    uint32_t lastInterned_ = 0;
    std::vector<QString> messages_;
    int16_t timerResolution_ = 1;
};
