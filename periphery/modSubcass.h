#pragma once

class QWidget;

// The main window's size limit: it cannot be made smaller than this.
inline constexpr int kMinimumWindowWidth = 574;
inline constexpr int kMinimumWindowHeight = 500;

// Sets the minimum size on the window, keeping the one it had so that the
// removal can put it back. One window at a time.
void InstallMinimumSizeHook(QWidget* window);
void RemoveMinimumSizeHook(QWidget* window);
bool MinimumSizeHookInstalled();
