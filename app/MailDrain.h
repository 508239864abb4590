#pragma once

// Mails already handed over are still delivered, within this time, before
// the program ends.
inline constexpr int kMailDrainMs = 10000;
