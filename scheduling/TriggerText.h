#pragma once

#include <QString>

#include "scheduling/TaskTriggerRecord.h"

// A trigger in words, for example "At 14:35 every day, starting 2026-12-22".
QString TriggerText(const TaskTriggerRecord& trigger);
