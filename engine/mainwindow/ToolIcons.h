#pragma once

#include <QIcon>

#include "engine/IMainView.h"

// The toolbar's images, drawn at every size the style asks for so they stay
// sharp at 16 and 24 pixels and on high-density screens.
QIcon ToolIcon(ToolKey key);
