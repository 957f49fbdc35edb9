#pragma once

// The settings dialog, which also owns the screen-resolution rules the
// game's command line uses.
#include "launcher/Settings.h"
