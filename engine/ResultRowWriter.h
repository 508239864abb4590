#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ResultTableModel;

// Appends rows of the result table as UTF-8 lines of the results file, byte
// for byte what ResultTableModel::RowLine gives, without a QString per cell.
// A results file of a million rows spends most of its time here: the date
// text is made once a day and the time text once a second, numbers are
// written digit by digit, and each distinct text is encoded once. Rows of an
// unusual shape (a ping reply kept whole, a program message) take the
// table's own formatting.
class ResultRowWriter {
  public:
    explicit ResultRowWriter(const ResultTableModel& table);

    // The cells of `row` joined by ", ", without a line end.
    void Append(int row, std::string& out);

  private:
    const std::string& Utf8Text(uint32_t index);
    void AppendTime(int64_t localSecs, std::string& out);

    const ResultTableModel& table_;
    std::vector<std::string> texts_;  // texts of the table, encoded when first used
    std::vector<bool> encoded_;
    int64_t day_ = INT64_MIN;
    std::string dateText_;
    int64_t second_ = INT64_MIN;
    char timeText_[8] = {};
};
