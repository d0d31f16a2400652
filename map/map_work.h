#pragma once
// The irradiance map: a scan file loaded into a grid of values over X and Y
// (millimetres), drawn as a surface in two 3D graphs with a colour map and a
// legend, shown as a coloured table, normalised on request and cut along two
// straight lines whose profiles go to two 2D graphs.
//
// Threading rule: the map object's lock is held by every operation that
// reads or changes the grid, so a load from the scan's worker thread never
// overlaps a repaint on the main thread. The panel calls inside go through
// the panel model, which may be used from any thread.
#include <mutex>
#include <string>
#include <vector>

#include "common/point_files.h"
#include "platform/colour_scale.h"

struct Graph3DWork;
using Graph3DMenuFn = int (*)(const char* itemName);

// The last scan's set-up, shown beside the map.
struct Graph3DScanSetUp {
    unsigned sizeX = 0, sizeY = 0;
    double stepX = 0, stepY = 0;
};

struct Graph3DWork {
    // 3D graph controls (0 when the panel is not bound).
    int mainGraph = 0;    // "GR3D_GRPH"
    int secondGraph = 0;  // "GR3D_SRFCE"
    int legendGraph = 0;  // "GR3D_BARGRPH"
    int panel = 0;
    int tableShown = 0;
    int tableCtrl = 0;  // "GR3D_TBL"
    int noInterpolation = 0;
    int colourCount = 0;  // 3 to 7, other values the default
    int scaleToZero = 0;
    int xCutGraph = 0;  // "GR3D_XFIX"
    int yCutGraph = 0;  // "GR3D_YFIX"
    int minText = 0;    // "GR3D_GRPH_MINZ"
    int maxText = 0;    // "GR3D_GRPH_MAXZ"
    std::vector<float> xAxis, yAxis;
    std::vector<float> grid;  // value at X index i, Y index j: i * nY + j
    int nX = 0, nY = 0;
    int normalisation = -1;  // -1 never loaded, 0 as loaded, 1 to maximum, 2 to power
    float powerDensity = 0;  // the entered irradiance of normalisation 2
    float divisor = 100;     // positions in the file per millimetre
    std::string file;        // the scan file the map came from
    Graph3DScanSetUp setUp;
    Graph3DMenuFn LoadFromMenu = nullptr;
    // Held by every operation on the fields above.
    std::recursive_mutex lock;
};

extern Graph3DWork Grpah3DWorking;

// Everything cleared, never loaded, the menu handler set.
void Graph3D_INIT_POINTERS();
// Binds the map to the panel holding the GR3D_ controls; binding the same
// panel again changes nothing. Returns 1, or 0 when the panel lacks the
// main graph.
int Graph3D_BindPanel(Graph3DWork* object, int panel);
// Binds every control of the panel (Graph3D_InitControl each).
int Graph3D_Init(Graph3DWork* object, int panel);
// Binds one GR3D_ control by its constant name: the graphs' axes, the
// callbacks of the buttons and boxes. Binding again gives the same result.
int Graph3D_InitControl(Graph3DWork* object, int panel, int control);
// The scan's set-up as the scan run read it, for the next Graph3D_ReadCSVFileD.
void Graph3D_SetScanSetUp(Graph3DWork* object, const Graph3DScanSetUp& setUp);
// Shows the last scan's set-up and loads the first picked file. 1 when a
// file was loaded, 0 when none is picked, -1 when it could not be read.
int Graph3D_ReadCSVFileD(Graph3DWork* object);
// Loads one scan file and repaints. 1, or -1 when the file could not be read
// or holds no point (the previous map stays).
int Graph3D_ReadFile(Graph3DWork* object, const char* fileName);
// A grid that is not (yet) a file: positions in the file's units (X of
// each line, Y of each row), values at i × nY + j; drawn like a loaded file.
// The scan shows its lines this way while it runs. 1, or -1.
int Graph3D_ShowGrid(Graph3DWork* object, const std::vector<float>& xs,
                     const std::vector<float>& ys, const std::vector<float>& grid);
// The map as it is in memory, drawn again (surfaces, table, colours, cuts).
int PaintGraphAgain(Graph3DWork* object);
// Mode 0: the cuts through the maximum; mode 1: along the lines the panel
// gives. 1, or -1 when a constant or angle is out of range or the map has
// fewer than two positions along an axis a cut searches.
int GetPointsToPaint(Graph3DWork* object, int mode);
int Graph3D_BuildColorMap(Graph3DWork* object);
// The table: the map's values, their cells coloured by the scale the
// surfaces use, published in one step.
int Graph3D_CustomColorTbl(Graph3DWork* object, const hlc::ui::ColourScale& scale);
// The table: a grid's values alone.
int Graph3D_InsertTbl(Graph3DWork* object, const float* grid, int nX, int nY);
// Runs the menu command of an item whose name begins with "GR3D_": 0 or 1
// is the item's new check mark, other results leave it.
int Graph3D_LoadFromMenu(const char* itemName);
// Whether the item's command exists in this build (others stay dimmed).
bool Graph3D_HasMenuCommand(const char* itemName);
// Frees the map and forgets the panel.
void Graph3D_Close();

namespace hlc::map {
// The map's part of the binding hand-over, and its menu handler.
void installMap();

// A scan file read into a grid, positions divided into millimetres.
struct ScanGrid {
    std::vector<float> xAxis, yAxis, grid;  // grid: i * nY + j
    int nX = 0, nY = 0;
    float divisor = 100;
};
// Reads a scan file (header "nX,nY", rows "x,y,value") into `out`; touches
// no map and takes no lock, so any thread may read while the map is drawn.
// 1, or -1 with the reason in *problem.
int readScanFile(const char* fileName, double divisor, ScanGrid& out, std::string* problem,
                 const common::ReadProgress& progress = {});
// The grid becomes the map (values as loaded) and is drawn, under the map's
// lock. 1, or -1 for an empty grid.
int showScanGrid(Graph3DWork* object, ScanGrid&& grid, const std::string& fileName);

// Work for the map's loader thread: the file read (always, or only when the
// map is normalised: a normalisation starts from the file's values), then
// divided (0 nothing, '1' by the maximum, '2'/'3' to `power` at the maximum,
// '3' with colour bands) and drawn. The panel's title shows the part read,
// "Add File" is dimmed while it runs, and a file that cannot be read is
// reported in a message (the previous map stays).
struct MapJob {
    enum class Reload { Always, IfNormalised };
    std::string file;
    Reload reload = Reload::Always;
    bool showSetUp = false;  // the last scan's set-up shown before the read
    char divide = 0;
    float power = 0;
};
// Queues a job; jobs run one after another, in order, off the main thread.
// False when no thread could be had.
bool queueMapJob(Graph3DWork* object, MapJob job);

// "Add File"'s load: the file is read on a worker thread while the panel
// stays usable; the panel's title shows the part read, "Add File" is dimmed
// until the map is drawn, and a file that cannot be read is reported in a
// message (the previous map stays). 1 when the load started, 0 when one is
// still running.
int loadInBackground(Graph3DWork* object, const std::string& fileName);
// Whether a background load or queued job runs; waits at most timeoutMs for
// every queued job to end.
bool loadRunning();
bool waitForLoad(int timeoutMs);
}  // namespace hlc::map
