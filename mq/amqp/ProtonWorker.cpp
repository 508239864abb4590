/*
 * Runs the proactor's event loop on its own thread and shuts it down again. Create has to come
 * before Connect, since it joins an earlier thread and makes the proactor that Connect uses.
 */
#include "mq/amqp/ProtonWorker.h"

#include <proton/event.h>
#include <proton/proactor.h>

ProtonWorker::ProtonWorker(Handler handler) : handler_(std::move(handler)) {}

ProtonWorker::~ProtonWorker() {
    Stop();
}

bool ProtonWorker::Create() {
    Stop();
    proactor_ = pn_proactor();
    return proactor_ != nullptr;
}

void ProtonWorker::Connect(pn_connection_t* connection, pn_transport_t* transport,
                           const std::string& host, const std::string& port) {
    char address[PN_MAX_ADDR];
    pn_proactor_addr(address, sizeof address, host.c_str(), port.c_str());
    pn_proactor_connect2(proactor_, connection, transport, address);
    thread_ = std::thread(&ProtonWorker::Run, this);
}

void ProtonWorker::Run() {
    for (;;) {
        // Waits without the lock, so that the calls can work while no events come in.
        pn_event_batch_t* batch = pn_proactor_wait(proactor_);
        bool interrupted = false;
        {
            std::lock_guard lock(mutex_);
            while (pn_event_t* event = pn_event_batch_next(batch)) {
                // The interrupt is only noted here, so the rest of the batch is still handled and
                // the batch is given back before the thread ends.
                interrupted = interrupted || pn_event_type(event) == PN_PROACTOR_INTERRUPT;
                handler_(event);
            }
        }
        // The waiting call learns of an arrival before the batch's output
        // (the acceptance of what arrived) is written.
        changed_.notify_all();
        pn_proactor_done(proactor_, batch);
        if (interrupted)
            return;
    }
}

void ProtonWorker::Stop() {
    if (thread_.joinable()) {
        // Wakes the thread out of its wait. The proactor may be freed only after the join, because
        // Run uses it until then.
        pn_proactor_interrupt(proactor_);
        thread_.join();
    }
    if (proactor_)
        pn_proactor_free(proactor_);
    proactor_ = nullptr;
}
