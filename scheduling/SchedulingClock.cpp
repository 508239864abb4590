/*
 * Supplies the system's local time through one stateless clock, built on the first call and shared
 * from then on.
 */
#include "scheduling/SchedulingClock.h"

namespace {

class SystemClock : public ISchedulingClock {
  public:
    QDateTime Now() const override { return QDateTime::currentDateTime(); }
};

}  // namespace

std::shared_ptr<ISchedulingClock> SystemSchedulingClock() {
    static const std::shared_ptr<ISchedulingClock> clock = std::make_shared<SystemClock>();
    return clock;
}
