// The display adapter and its line modes.
#pragma once

#include <cstdint>

// The adapter and monitor, 1 to 11; 0 means not yet determined.
using AdapterCode = int16_t;

namespace Adapters {
constexpr AdapterCode Monochrome = 1;
constexpr AdapterCode Hercules = 2;
constexpr AdapterCode Cga = 3;
constexpr AdapterCode EgaMonochrome = 4;
constexpr AdapterCode EgaEnhancedColour = 5;
constexpr AdapterCode VgaMonochrome = 6;
constexpr AdapterCode VgaColour = 7;
constexpr AdapterCode McgaMonochrome = 8;
constexpr AdapterCode McgaColour = 9;
constexpr AdapterCode EgaNormalColour = 10;
constexpr AdapterCode VgaMonochromeDisplayColourController = 11;
}  // namespace Adapters

// The code found by the first DetectAdapter, kept for the run.
extern AdapterCode g_rememberedAdapter;

// Tells the adapter; only the first call looks at the hardware.
AdapterCode DetectAdapter();

// 0: the 8x8 character set (43 or 50 rows); 1: 8x14; any other value: 8x16.
void LoadTextFont(uint16_t selector);
