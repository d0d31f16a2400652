#pragma once
// Colour maps drawn with QCustomPlot: the 2D graph's colour-map plots and
// the 3D graph's flat view share the gradient made from the one colour
// scale, so a value has the same colour in both.
#include <qcustomplot.h>

#include "platform/colour_scale.h"
#include "platform/ui.h"

namespace hlc::ui {

// The gradient of a scale over [lo, hi] (QCustomPlot's thermal gradient for
// an empty scale). A banded scale holds each stop's colour up to the next.
QCPColorGradient colourGradient(const ColourScale& scale, double lo, double hi);

// Fills a colour map from a grid: cells, x and y ranges, the gradient and
// the value range the colours span (the scale's stops, or the grid's
// values when the scale is empty).
void drawColourMap(QCPColorMap* map, const ColourMapGrid& grid);

}  // namespace hlc::ui
