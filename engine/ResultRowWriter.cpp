#include "engine/ResultRowWriter.h"

#include "engine/ResultTableModel.h"
#include "metrics/DecimalText.h"

namespace {

constexpr int64_t kSecsPerDay = 86400;

int64_t FloorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

void AppendUtf8(const QString& text, std::string& out) {
    const QByteArray bytes = text.toUtf8();
    out.append(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// What ResolutionText gives.
void AppendResolution(int64_t value, int resolution, std::string& out) {
    if (value < static_cast<int64_t>(resolution) - 1) {
        out.append("< ", 2);
        AppendDecimal(resolution, out);
    } else {
        AppendDecimal(value, out);
    }
    out.append(" ms", 3);
}

}  // namespace

ResultRowWriter::ResultRowWriter(const ResultTableModel& table)
    : table_(table) {}

const std::string& ResultRowWriter::Utf8Text(uint32_t index) {
    if (index >= texts_.size()) {
        texts_.resize(table_.texts_.size());
        encoded_.resize(table_.texts_.size(), false);
    }
    if (!encoded_[index]) {
        const QByteArray bytes = table_.texts_[index].toUtf8();
        texts_[index].assign(bytes.constData(), static_cast<size_t>(bytes.size()));
        encoded_[index] = true;
    }
    return texts_[index];
}

void ResultRowWriter::AppendTime(int64_t localSecs, std::string& out) {
    if (localSecs != second_) {
        second_ = localSecs;
        const int64_t s = localSecs - FloorDiv(localSecs, kSecsPerDay) * kSecsPerDay;
        const int parts[3] = {static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60),
                              static_cast<int>(s % 60)};
        for (int i = 0; i < 3; ++i) {
            timeText_[i * 3] = static_cast<char>('0' + parts[i] / 10);
            timeText_[i * 3 + 1] = static_cast<char>('0' + parts[i] % 10);
            if (i < 2)
                timeText_[i * 3 + 2] = ':';
        }
    }
    out.append(timeText_, sizeof timeText_);
}

void ResultRowWriter::Append(int row, std::string& out) {
    using Column = ResultTableModel::Column;
    const ResultTableModel::Row& r = table_.rows_[static_cast<size_t>(row)];
    const bool message = r.flags & ResultTableModel::kProgramMessage;
    const bool pingShown = r.flags & ResultTableModel::kPingShown;
    const bool pingRaw = r.flags & ResultTableModel::kPingRaw;
    bool first = true;
    for (const Column c : table_.visible_) {
        if (!first)
            out.append(", ", 2);
        first = false;
        switch (c) {
            case Column::Date: {
                const int64_t day = FloorDiv(r.localSecs, kSecsPerDay);
                if (day != day_) {
                    // The table's own text, made once a day.
                    day_ = day;
                    dateText_.clear();
                    AppendUtf8(table_.FieldText(r, Column::Date), dateText_);
                }
                out.append(dateText_);
                break;
            }
            case Column::Time:
                AppendTime(r.localSecs, out);
                break;
            case Column::ResponseTime:
                if (!message)
                    AppendResolution(r.responseTime, r.resolution, out);
                break;
            case Column::PingAdress:
            case Column::PingBytes:
            case Column::PingTime:
            case Column::PingTTL:
                if (message) {
                    if (!pingShown)
                        out.append("NA", 2);
                } else if (!pingShown) {
                    out.append("NA", 2);
                } else if (pingRaw) {
                    AppendUtf8(table_.FieldText(r, c), out);
                } else if (c == Column::PingAdress) {
                    out.append(Utf8Text(r.pingText));
                } else if (c == Column::PingBytes) {
                    AppendDecimal(r.pingBytes, out);
                } else if (c == Column::PingTime) {
                    AppendResolution(r.pingTime, r.resolution, out);
                } else {
                    AppendDecimal(r.pingTtl, out);
                }
                break;
            case Column::MessageData:
                if (!message)
                    out.append(Utf8Text(r.text));
                break;
            case Column::Persistent:
                if (!message) {
                    if (r.flags & ResultTableModel::kPersistent)
                        out.append("Yes", 3);
                    else
                        out.append("No", 2);
                }
                break;
            case Column::ProgramMessages:
                if (message)
                    AppendUtf8(table_.messages_[r.text], out);
                break;
        }
    }
}
