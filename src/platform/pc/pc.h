// The PC that the host and the test machine share, each family of its services
// in a header of its own: the machine as a whole with its state, watcher,
// interrupts and reset (machine.h), the display adapters (adapters.h), the
// screen (video.h), the keyboard (keyboard.h), the memory blocks (memory.h) and
// the DOS file services over a drive (dos_files.h). This header brings them all,
// for a machine.
//
// The services of services.h that both machines answer alike are defined in the
// files of this folder. The host adds a terminal, the Linux file system and its
// page memory; the test machine adds scripted keys, a chosen adapter, counters
// and injected faults.
#pragma once

#include "platform/pc/adapters.h"
#include "platform/pc/dos_files.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"
#include "platform/pc/memory.h"
#include "platform/pc/video.h"
