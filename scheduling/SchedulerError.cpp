/*
 * Builds the exception so that what() gives the description as UTF-8.
 */
#include "scheduling/SchedulerError.h"

SchedulerError::SchedulerError(int32_t number, const QString& description)
    : std::runtime_error(description.toStdString()), number_(number), description_(description) {}
