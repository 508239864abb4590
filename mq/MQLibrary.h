#pragma once

#include <string>

#include "mq/MQI.h"

// Which MQI library a connection type uses.
enum class MQLibraryKind { Server, Client };

// The MQI entry points of one library, bound by name. Once loaded a library
// stays loaded for the life of the process: connection handles may outlive
// any session object that asked for it.
class MQLibrary {
  public:
    struct EntryPoints {
        MQCONN_t MQCONN = nullptr;
        MQCONNX_t MQCONNX = nullptr;  // client libraries only
        MQOPEN_t MQOPEN = nullptr;
        MQPUT_t MQPUT = nullptr;
        MQGET_t MQGET = nullptr;
        MQCLOSE_t MQCLOSE = nullptr;
        MQDISC_t MQDISC = nullptr;
    };

    // Loads the library of that kind at the first call (thread-safe) and
    // returns the same object ever after.
    static const MQLibrary& Get(MQLibraryKind kind);

    // IBM's file name for the kind: libmqm_r.so or libmqic_r.so.
    static const char* IbmName(MQLibraryKind kind);

    bool Ok() const { return ok_; }
    bool BuiltIn() const { return builtIn_; }
    const EntryPoints& Api() const { return api_; }
    // What serves, for status texts: "libmqm_r.so (/opt/mqm/lib64)" or
    // "Using built-in queue manager (libmqm_r.so not found)".
    const std::string& Status() const { return status_; }
    // Library path and the loader's error text when loading or binding failed.
    const std::string& Fault() const { return fault_; }

    // Folder searched for the built-in queue manager: $KAVELIN_QM_DIR when set
    // (never with raised privileges), else the program's own library folder.
    static std::string BuiltInFolder();

  private:
    explicit MQLibrary(MQLibraryKind kind);
    void load(MQLibraryKind kind);
    bool bind(void* handle, const std::string& path, bool needConnx);

    bool ok_ = false;
    bool builtIn_ = false;
    EntryPoints api_;
    std::string status_;
    std::string fault_;
};
