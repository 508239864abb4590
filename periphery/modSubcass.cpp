/*
 * Swaps a window's minimum size for the program's limit and back, with one saved size for the
 * whole process.
 */
#include "periphery/modSubcass.h"

#include <optional>

#include <QSize>
#include <QWidget>

namespace {
std::optional<QSize> previousMinimum;
}

void InstallMinimumSizeHook(QWidget* window) {
    // A repeated install must not save the 574 x 500 limit as the size to restore.
    if (!previousMinimum)
        previousMinimum = window->minimumSize();
    window->setMinimumSize(kMinimumWindowWidth, kMinimumWindowHeight);
}

void RemoveMinimumSizeHook(QWidget* window) {
    if (!previousMinimum)
        return;
    window->setMinimumSize(*previousMinimum);
    previousMinimum.reset();
}

bool MinimumSizeHookInstalled() {
    return previousMinimum.has_value();
}
