#pragma once

#include <memory>

#include <QDateTime>

// The wall clock of the scheduling code: the local date and time that trigger
// days, once triggers and run records are measured against. Tests give a
// clock of their own, as the engine's tick source is given.
class ISchedulingClock {
  public:
    virtual ~ISchedulingClock() = default;
    virtual QDateTime Now() const = 0;
};

// QDateTime::currentDateTime(), shared by everyone who is given no clock.
std::shared_ptr<ISchedulingClock> SystemSchedulingClock();
