#pragma once

// What the recording MQI library saw, and what it is told to answer. Shared
// between the fake library and the tests that load it.

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

struct FakeCall {
    std::string verb;
    std::string qmgrName;  // bytes up to the NUL (at most 48)
    bool qmgrNameTerminated = false;
    std::vector<unsigned char> first;   // MQCNO block, MQOD or MQMD as passed
    std::vector<unsigned char> second;  // MQPMO or MQGMO as passed
    int32_t hconn = 0;
    int32_t hobj = 0;
    int32_t options = 0;
    int32_t bufferLength = 0;
    std::string data;  // put data
};

struct FakeOutcome {
    int32_t compCode = 0;
    int32_t reason = 0;
    int32_t handle = 0;  // MQCONN/MQCONNX/MQOPEN: the handle to hand out
};

struct FakeState {
    std::vector<FakeCall> calls;
    // Scripted answers, taken one per call of that verb; default: success.
    std::map<std::string, std::deque<FakeOutcome>> script;
    std::map<std::string, std::string> messages;  // MsgId bytes -> data
    int32_t counter = 0;

    void reset() { *this = FakeState{}; }
    std::vector<std::string> verbs() const {
        std::vector<std::string> v;
        for (const FakeCall& c : calls)
            v.push_back(c.verb);
        return v;
    }
};

using FakeStateFn = FakeState* (*)();
