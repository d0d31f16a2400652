#pragma once
// Downwards only: allowed.
#include "graphs/graph_work.h"
#include "map/cuts.h"
