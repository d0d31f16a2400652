#pragma once
// 2D graph windows: the strip chart of the controller's "D" readings on a
// main panel, the spectrum graph with its 80 plots, and the cut graphs of the
// irradiance map. One GraphWorking object wraps one graph control.
//
// Threading rule: GraphWorking_AddPoints runs on the reply thread while the
// window's buttons run on the main thread; every function here takes the
// object's lock for the whole of its work, so a reading never interleaves
// with a clear, a window change or an array plot. The lock is never held
// while waiting for another thread (the panel model's calls never wait).
#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct GraphWorking;

using GraphInitFn = void (*)(GraphWorking* object, int panel, int graph, int plotCount,
                             int capacity, int capacityCopy, const char* name);
using GraphInitAndUIFn = int (*)(GraphWorking* object, int parent, int placeholder, int, int, int,
                                 const char* name);
using GraphAddPointsFn = void (*)(GraphWorking* object, const char* line, int length);
using GraphInitNameFn = void (*)(GraphWorking* object, const char* name, int column);
using GraphSetNameFn = void (*)(GraphWorking* object, int slot);
using GraphDeleteFn = void (*)(GraphWorking* object, int slot);
using GraphHandlerFn = int (*)(int panel, int control, int event, void* data, int, int);

namespace hlc::graphs {
inline constexpr int kColourCount = 11;
inline constexpr int kArrayColours = 10;  // array plots never pick the last (black)
inline constexpr int kSpectrumPlots = 80;
inline constexpr int kNameMax = 19;
inline constexpr int kWindowCapacity = 500;  // a graph window's capacity before "X Scale Min."
inline constexpr int kPointsPerMinute = 120;
inline constexpr int kSpareRoom = 4;
inline constexpr const char* kNoName = "No_Name";
inline constexpr const char* kSpectrumFile = "GraphSpectrum.uir";
inline constexpr const char* kChartFile = "GraphUI.uir";
// The strip chart's x axis caption: its ticks count from the first reading.
inline constexpr const char* kTimeCaption = "Time since start (h:mm:ss)";
// Between the plotted fields' names in the y axis caption.
inline constexpr const char* kCaptionSeparator = " / ";
// Colours the graph chooses for its plots, readable on the dark plot area:
// slot k takes entry k when no other plot on the graph has it, else the
// first entry none has; past the table, hues around the colour circle.
inline constexpr int kPaletteSize = 15;
extern const int graphPalette[kPaletteSize];
}  // namespace hlc::graphs

struct GraphWorking {
    int panel = 0;
    int graph = 0;
    int initialised = 0;
    int running = 0;
    int fixedPlots = 0;
    int window = 0;  // seconds
    int parentPanel = 0;
    int placeholder = 0;
    double startTime = 0;
    int plotCount = 0;
    int capacity = 0;
    int capacityCopy = 0;
    int pointCount = 0;
    std::vector<int> plotHandles;    // P + 2, -1 for an empty slot
    std::vector<int> replyColumns;   // P entries, or empty
    std::vector<std::string> names;  // P + 2, "" when not named
    GraphHandlerFn windowHandler = nullptr;
    GraphHandlerFn clearHandler = nullptr;
    int colours[hlc::graphs::kColourCount] = {};
    // buffers[0] the reading times, buffers[k + 1] the values of slot k.
    std::vector<std::vector<double>> buffers;

    GraphInitFn Init = nullptr;
    GraphInitAndUIFn InitAndUI = nullptr;
    GraphAddPointsFn AddPoints = nullptr;
    GraphInitNameFn InitName = nullptr;
    GraphSetNameFn SetName = nullptr;
    GraphDeleteFn DeleteGraphes = nullptr;

    // Ours: what each slot's model plot holds, so a reading that only adds a
    // point appends it instead of plotting the window again.
    std::vector<double> drawnFirst;
    std::vector<int> drawnCount;
    // Ours: the colour each slot's plot is drawn in (-1: none yet), and
    // whether the graph chose it (a strip-chart slot, an array plot given a
    // negative colour index) rather than the caller. Chosen colours differ
    // from every other plot's on the graph (see graphPalette).
    std::vector<int> slotColours;
    std::vector<char> ownColours;
    // Ours: each slot's name in full, for the y axis caption (the legend's
    // names are cut to kNameMax).
    std::vector<std::string> fullNames;
    std::recursive_mutex lock;
};

extern GraphWorking GraphWork;

void GraphWorking_INIT_POINTERS();
GraphWorking* GraphWorkingInitPointer(GraphWorking* object);
int GraphWorking_InitAndUI(GraphWorking* object, int parent, int placeholder, int, int, int,
                           const char* name);
void GraphWorking_Init(GraphWorking* object, int panel, int graph, int plotCount, int capacity,
                       int capacityCopy, const char* name);
void GraphWorking_InitData(GraphWorking* object);
void GraphWorking_ParseName(GraphWorking* object, const char* name);
void GraphWorking_AddPoints(GraphWorking* object, const char* line, int length);
int GraphWorking_AddXYArrayFloat(GraphWorking* object, const float* x, const float* y, int count,
                                 int slot, int colour, double lower, double upper);
int GraphWorking_AddXYArrayDouble(GraphWorking* object, const double* x, const double* y, int count,
                                  int slot, int colour, double lower, double upper);
// Draws the picked point lists in slots 0, 1, ...; files refused by the
// reader (not a regular file, too large) are named in one message.
int GraphWorking_ReadCSVFileD(GraphWorking* object);
inline constexpr const char* kAddFileTitle = "Add File";
void GraphWorking_ClearGraphFunc(GraphWorking* object);
void GraphWorking_InitName(GraphWorking* object, const char* name, int column);
void GraphWorking_SetName(GraphWorking* object, int slot);
void GraphWorking_DeleteGraphes(GraphWorking* object, int slot);
void MoveParentCnrl(GraphWorking* object, int x);

// Button handlers (callback data: the object); each acts on commit.
int GraphWorking_AddFile(int panel, int control, int event, void* data, int, int);
int GraphWorking_AutoScal(int panel, int control, int event, void* data, int, int);
int GraphWorking_ClearGraph(int panel, int control, int event, void* data, int, int);
int GraphWorking_RunGraph(int panel, int control, int event, void* data, int, int);
int GraphWorking_TimeChange(int panel, int control, int event, void* data, int, int);

namespace hlc::graphs {
// Installs the module's places in the engine (graph set-up, plot names, the
// readings, MoveParentCnrl) and in the link (plots cleared on a port
// change). Start-up calls it once.
void installGraphs();
// Shutdown: the strip chart stops taking readings.
void stopGraphRun();
}  // namespace hlc::graphs
