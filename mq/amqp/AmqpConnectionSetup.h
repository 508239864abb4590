#pragma once

#include <string>

#include "mq/amqp/AmqpResult.h"

struct pn_connection_t;
struct pn_link_t;
struct pn_ssl_domain_t;
struct pn_transport_t;

// Where a connection goes and as whom.
struct AmqpEndpoint {
    bool tls = false;
    std::string host;
    std::string port;
    std::string openHostname;  // the open frame's host name (virtual host)
    std::string user;          // empty: SASL ANONYMOUS
    std::string password;
    std::string senderAddress;
    std::string receiverAddress;
};

// The Proton objects of a connection before it is made: the transport with
// its login and TLS, and the connection with one session and the sender and
// receiver links, all opened here so that everything goes out in one go once
// the transport is up. The TLS domain stays with this object until Release.
class AmqpConnectionSetup {
  public:
    struct Parts {
        pn_transport_t* transport = nullptr;
        pn_connection_t* connection = nullptr;
        pn_link_t* sender = nullptr;
        pn_link_t* receiver = nullptr;
    };

    AmqpConnectionSetup() = default;
    ~AmqpConnectionSetup();
    AmqpConnectionSetup(const AmqpConnectionSetup&) = delete;
    AmqpConnectionSetup& operator=(const AmqpConnectionSetup&) = delete;

    // Nothing is left to free when it fails.
    AmqpResult Build(const AmqpEndpoint& endpoint, Parts& parts);
    // Frees the TLS domain; only once the transport that uses it is gone.
    void Release();

  private:
    pn_ssl_domain_t* sslDomain_ = nullptr;
};
