#pragma once
// A lower folder that includes a higher one: the check must name it.
#include "graphs/graph_work.h"
#include "link/port_work.h"
