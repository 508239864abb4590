#pragma once

#include <cstdint>
#include <optional>

#include <QString>

#include "settings/FixedText.h"

// Application-wide settings, stored as values of the root key beside the
// profile subkeys. Field names equal the stored value names.
struct AppSettings {
    FixedText<50> ActiveProfile;
    bool ForceNew = false;
    FixedText<48> LocalQueueManager;
    FixedText<48> RemoteQueueManager;
    FixedText<50> LocalIP;
    FixedText<50> RemoteIP;
    int32_t Top = 0;
    int32_t Left = 0;
    int32_t Height = 480;
    int32_t Width = 640;
    FixedText<255> SMTPServer;
    int32_t PortNumber = 25;
    FixedText<255> DefaultEMail;
    bool UseProfileNameAsSubject = true;
    // Figures for a fleet's monitoring; each empty = off.
    FixedText<255> JsonLinesFolder;  // a JSON Lines file per run in this folder
    FixedText<64> MetricsAddress;    // ADDRESS:PORT of GET /metrics
    FixedText<255> PushgatewayURL;   // where a run pushes its figures
    FixedText<255> PushgatewayInstance;  // the instance of the pushed group; empty: the host name
    int32_t PushgatewayInterval = 15;    // seconds between pushes while a run runs
    bool PushgatewayDeleteAtEnd = false;  // the group is deleted after the last push
    int32_t QuantileWindowSeconds = 600;  // what the quantiles of /metrics cover

    bool operator==(const AppSettings&) const = default;
};

// Ports a stored PortNumber may hold.
inline constexpr int32_t kMaxPortNumber = 65535;

AppSettings NewSettings();
// All or nothing: std::nullopt when any stored value fails to convert (or a
// PortNumber lies outside 0..65535); `unreadable` then names that value.
std::optional<AppSettings> LoadSettings(QString* unreadable = nullptr);
void SaveSettings(const AppSettings& settings);
// Writes only the fields that differ from `baseline`, what the program itself
// changed since it loaded (or last stored) the settings: every other value
// stays as stored, also one that another process changed meanwhile. Returns
// the hive's result (ERROR_SUCCESS when nothing had changed).
int32_t SaveChangedSettings(const AppSettings& settings, const AppSettings& baseline);
// Discards the stored tree of a first run or a 1.0 release, then writes the
// running version. Runs before any other stored value is read.
void CheckVersion();

inline constexpr const char* kRootKey = "SOFTWARE\\Brondel\\KAVELIN\\";
inline constexpr const char* kVersionText = "2.2.145";
