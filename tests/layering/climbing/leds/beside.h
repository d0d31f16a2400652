#pragma once
// A folder that includes one beside it: the check must name it.
#include "engine/main_work.h"
#include "map/map.h"
#include "spectrum/spectrum.h"
