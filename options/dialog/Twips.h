#pragma once

// Sizes of the options dialog are designed in twips: 15 twips are one pixel
// at 96 dpi.
constexpr int Twips(int twips) {
    return (twips + 7) / 15;
}
