#include "scheduling/Triggers.h"

#include "scheduling/SchedulerError.h"
#include "scheduling/TaskService.h"

Triggers::Triggers(std::shared_ptr<TaskObject> task) : task_(std::move(task)) {
    Update();
}

Trigger& Triggers::Add() {
    const int index = task_->CreateTrigger();
    auto trigger = std::make_unique<Trigger>(task_, index);
    trigger->setFlags(0);
    items_.push_back(std::move(trigger));
    return *items_.back();
}

void Triggers::Remove(int16_t position) {
    if (position < 1 || position > Count())
        throw SchedulerError(SchedulerErrors::kSubscriptOutOfRange,
                             QStringLiteral("Subscript out of range"));
    items_.erase(items_.begin() + (position - 1));
    task_->DeleteTrigger(position - 1);
    // With three triggers, removing position 2 deletes record 1; the trigger that held index 2 now
    // takes 1, and the one at 0 stays.
    for (auto& t : items_) {
        if (t->Index() > position - 1)
            t->setIndex(t->Index() - 1);
    }
}

Trigger& Triggers::Item(int position) {
    if (position < 1 || position > Count())
        throw SchedulerError(SchedulerErrors::kSubscriptOutOfRange,
                             QStringLiteral("Subscript out of range"));
    return *items_[static_cast<size_t>(position - 1)];
}

void Triggers::Update() {
    items_.clear();
    const int n = task_->TriggerCount();
    for (int i = 0; i < n; ++i)
        items_.push_back(std::make_unique<Trigger>(task_, i));
}
