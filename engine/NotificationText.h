#pragma once

#include <QDateTime>
#include <QString>

#include "settings/AppSettings.h"
#include "settings/ProfileSettings.h"

class ResultTableModel;

// The body of the response-time notification mail: header block, statistics
// as the labels show them, then the whole result table. Lines end in CR LF.
QString NotificationMessage(const QDateTime& now, const AppSettings& settings,
                            const ProfileSettings& profile, const QString& minText,
                            const QString& maxText, const QString& averageText,
                            const ResultTableModel& table);

// Subject line of the mail.
QString NotificationHeader(const ProfileSettings& profile);
