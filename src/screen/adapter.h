// The display adapter and its line modes.
#pragma once

#include <cstdint>

#include "platform/pc_facts.h"  // the adapter codes

// The code found by the first DetectAdapter, kept for the run.
extern AdapterCode g_rememberedAdapter;

// Tells the adapter; only the first call looks at the hardware.
AdapterCode DetectAdapter();

// 0: the 8x8 character set (43 or 50 rows); 1: 8x14; any other value: 8x16.
void LoadTextFont(uint16_t selector);
