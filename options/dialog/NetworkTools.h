#pragma once
#include <cstdint>
#include <QString>
class QWidget;
// The two buttons of the profile editor's Network page.
// "Test Ping": one echo with the page's values, the result line in a message box.
void RunTestPing(QWidget* parent, const QString& hostText, const QString& ttlText,
                 const QString& timeoutText, int32_t size);
// "Traceroute": traces the route to the host in a dialog that shows the output as it arrives.
void RunTraceroute(QWidget* parent, const QString& hostText);
