#pragma once

#include <cstdint>
#include <stdexcept>

#include <QString>

// The error the scheduler wrapper raises: a number and a description.
class SchedulerError : public std::runtime_error {
  public:
    SchedulerError(int32_t number, const QString& description);

    int32_t Number() const { return number_; }
    QString Description() const { return description_; }

  private:
    int32_t number_;
    QString description_;
};

namespace SchedulerErrors {
// The first application-defined object error.
inline constexpr int32_t kInvalidTriggerType = static_cast<int32_t>(0x80040001u);
inline constexpr int32_t kFail = static_cast<int32_t>(0x80004005u);
inline constexpr int32_t kFileNotFound = static_cast<int32_t>(0x80070002u);
inline constexpr int32_t kAccessDenied = static_cast<int32_t>(0x80070005u);
inline constexpr int32_t kNotSupported = static_cast<int32_t>(0x80070032u);
inline constexpr int32_t kFileExists = static_cast<int32_t>(0x80070050u);
inline constexpr int32_t kInvalidArgument = static_cast<int32_t>(0x80070057u);
inline constexpr int32_t kTaskNotRunning = static_cast<int32_t>(0x8004130Bu);
// Collection lookups: a key that is not there, a position out of range.
inline constexpr int32_t kInvalidProcedureCall = 5;
inline constexpr int32_t kSubscriptOutOfRange = 9;
}  // namespace SchedulerErrors
