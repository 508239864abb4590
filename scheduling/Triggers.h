#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "scheduling/Trigger.h"

class TaskObject;

// The triggers of one task, addressed by 1-based position.
class Triggers {
  public:
    // Reads the task's triggers at once (Update).
    explicit Triggers(std::shared_ptr<TaskObject> task);

    // A new trigger of the service, its flags cleared, appended.
    Trigger& Add();
    // Removes the trigger at that position, then the service's trigger with
    // index position - 1. The triggers behind it move up one index, so that
    // each keeps addressing its own record.
    void Remove(int16_t position);
    Trigger& Item(int position);
    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    // Rebuilds the collection from the service's triggers 0 to n - 1.
    void Update();

    auto begin() { return items_.begin(); }
    auto end() { return items_.end(); }

  private:
    std::shared_ptr<TaskObject> task_;
    std::vector<std::unique_ptr<Trigger>> items_;
};
