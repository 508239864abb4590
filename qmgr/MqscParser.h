#pragma once

#include <string>
#include <string_view>

#include "qmgr/QueueDefinitions.h"

// Reads the MQSC text of a definitions file. Understands DEFINE QLOCAL (with
// MAXDEPTH and MAXMSGL), DEFINE QREMOTE (RNAME, RQMNAME) and ALTER QMGR
// MAXMSGL; every other
// command and attribute is accepted and ignored. Names without quotes are
// folded to upper case, as MQSC does; quoted names keep their case.
class MqscParser {
  public:
    struct Result {
        bool ok = true;
        int errorLine = 0;  // 1-based line of the fault
        std::string error;
        QueueDefinitions definitions;
    };

    static Result Parse(std::string_view text);
};
