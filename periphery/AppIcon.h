#pragma once

#include <QIcon>

// The program's icon (the same picture as the installed kavelin.svg).
QIcon AppIcon();
