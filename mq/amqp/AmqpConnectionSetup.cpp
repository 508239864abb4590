#include "mq/amqp/AmqpConnectionSetup.h"

#include <atomic>
#include <cstdio>
#include <proton/connection.h>
#include <proton/link.h>
#include <proton/sasl.h>
#include <proton/session.h>
#include <proton/ssl.h>
#include <proton/terminus.h>
#include <proton/transport.h>
#include <random>
#include <unistd.h>

#include "mq/MQI.h"

namespace {

// Names this end of the connection to the broker (it shows in its logs).
std::string ContainerId() {
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    char id[64];
    std::snprintf(id, sizeof id, "kavelin-%ld-%u-%08x", static_cast<long>(::getpid()),
                  counter.fetch_add(1), random());
    return id;
}

// Brokers that serve queues and topics under one kind of address (IBM MQ's
// AMQP channels take an address without it for a topic) learn from this
// capability that the address names a queue.
void AskForAQueue(pn_terminus_t* terminus) {
    pn_data_t* capabilities = pn_terminus_capabilities(terminus);
    pn_data_put_array(capabilities, false, PN_SYMBOL);
    pn_data_enter(capabilities);
    pn_data_put_symbol(capabilities, pn_bytes(5, "queue"));
    pn_data_exit(capabilities);
}

}  // namespace

AmqpConnectionSetup::~AmqpConnectionSetup() {
    Release();
}

void AmqpConnectionSetup::Release() {
    if (sslDomain_)
        pn_ssl_domain_free(sslDomain_);
    sslDomain_ = nullptr;
}

AmqpResult AmqpConnectionSetup::Build(const AmqpEndpoint& e, Parts& parts) {
    Release();
    pn_transport_t* transport = pn_transport();
    pn_sasl_t* sasl = pn_sasl(transport);
    if (e.user.empty()) {
        pn_sasl_allowed_mechs(sasl, "ANONYMOUS");
    } else {
        pn_sasl_allowed_mechs(sasl, "PLAIN");
        // The URL's scheme chose an unencrypted link; PLAIN is what the
        // broker checks its users with there.
        pn_sasl_set_allow_insecure_mechs(sasl, !e.tls);
    }
    if (e.tls) {
        // A client domain trusts the system's CA store and checks the host
        // name against the certificate.
        sslDomain_ = pn_ssl_domain(PN_SSL_MODE_CLIENT);
        pn_ssl_t* ssl = sslDomain_ ? pn_ssl(transport) : nullptr;
        if (!ssl || pn_ssl_init(ssl, sslDomain_, nullptr) != 0 ||
            pn_ssl_set_peer_hostname(ssl, e.host.c_str()) != 0) {
            pn_transport_free(transport);
            Release();
            return AmqpResult{mqc::MQRC_ENVIRONMENT_ERROR, "TLS could not be set up (OpenSSL)"};
        }
    }

    pn_connection_t* connection = pn_connection();
    pn_connection_set_container(connection, ContainerId().c_str());
    pn_connection_set_hostname(connection, e.openHostname.c_str());
    if (!e.user.empty()) {
        pn_connection_set_user(connection, e.user.c_str());
        pn_connection_set_password(connection, e.password.c_str());
    }
    pn_connection_open(connection);
    pn_session_t* session = pn_session(connection);
    pn_session_open(session);
    pn_link_t* sender = pn_sender(session, "kavelin-put");
    pn_terminus_set_address(pn_link_target(sender), e.senderAddress.c_str());
    AskForAQueue(pn_link_target(sender));
    pn_link_set_snd_settle_mode(sender, PN_SND_UNSETTLED);
    pn_link_open(sender);
    pn_link_t* receiver = pn_receiver(session, "kavelin-get");
    pn_terminus_set_address(pn_link_source(receiver), e.receiverAddress.c_str());
    AskForAQueue(pn_link_source(receiver));
    pn_link_set_rcv_settle_mode(receiver, PN_RCV_FIRST);
    pn_link_open(receiver);

    parts = Parts{transport, connection, sender, receiver};
    return AmqpResult{};
}
