#pragma once
// Saving what the map panel shows: the main graph's picture (the 3D view, or
// the flat colour map where there is no OpenGL) as PNG, and the grid as CSV
// with X across and Y down, values as shown (normalised or not). Each CSV
// gets a provenance sidecar naming the scan file, the position divisor, the
// normalisation and the entered power density.
//
// Threading rule: as the map: the grid is read under the map object's lock;
// the picture is taken by the front-end on the main thread.
#include <string>

#include "map/map_work.h"

namespace hlc::map {

// The grid as CSV text: a first row "Y \ X [mm]" and the X positions, then
// one row per Y position, its position first. Empty when no map is loaded.
std::string gridCsv(Graph3DWork* object);
// Writes gridCsv and its sidecar. 1, or -1 with the reason in *problem.
int saveGridCsv(Graph3DWork* object, const std::string& path, std::string* problem);
// The main graph's picture as PNG. 1, or -1 with the reason in *problem.
int saveMapPicture(Graph3DWork* object, const std::string& path, std::string* problem);
// The menu commands "GR3D_SAVEPIC" and "GR3D_SAVECSV": a file dialog, the
// file written, a message when it could not be. -1 (no check mark).
int saveFromMenu(Graph3DWork* object, bool picture);

}  // namespace hlc::map
