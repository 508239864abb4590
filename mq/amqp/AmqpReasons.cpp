#include "mq/amqp/AmqpReasons.h"

#include "mq/MQI.h"

int32_t AmqpConditionReason(std::string_view condition, std::string_view description,
                            AmqpStage stage) {
    if (condition == "amqp:unauthorized-access")
        return mqc::MQRC_NOT_AUTHORIZED;
    if (condition == "amqp:not-found")
        return mqc::MQRC_UNKNOWN_OBJECT_NAME;
    if (condition == "amqp:link:message-size-exceeded")
        return mqc::MQRC_MSG_TOO_BIG_FOR_Q;
    // RabbitMQ ends the session so: "PRECONDITION_FAILED - message size
    // 2500000 is larger than configured max size 2000000".
    if (condition == "amqp:precondition-failed" &&
        description.find("message size") != std::string_view::npos)
        return mqc::MQRC_MSG_TOO_BIG_FOR_Q;
    // The transport's own errors (proton:io, ...) mean the broker could not be
    // reached, or was lost once reached.
    const bool transport = condition.substr(0, 7) == "proton:";
    switch (stage) {
        case AmqpStage::Connect:
            return mqc::MQRC_Q_MGR_NOT_AVAILABLE;
        case AmqpStage::Attach:
            if (transport)
                return mqc::MQRC_Q_MGR_NOT_AVAILABLE;
            // A broker that will not attach a link to an address (invalid
            // field, not implemented, ...) does not know it as a queue.
            return mqc::MQRC_UNKNOWN_OBJECT_NAME;
        case AmqpStage::Transfer:
            break;
    }
    return mqc::MQRC_CONNECTION_BROKEN;
}

int32_t AmqpOutcomeReason(std::string_view condition) {
    if (condition == "amqp:link:message-size-exceeded")
        return mqc::MQRC_MSG_TOO_BIG_FOR_Q;
    return mqc::MQRC_PUT_INHIBITED;
}
