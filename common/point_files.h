#pragma once
// Point lists (spectra: a count line, then "x,y" or "x,y1,y2,..." lines) and
// the grid files of XY scans, written and read back. They depend on the
// platform only, so the graphs and the map read them without the measurement
// log; logging/point_files.h adds the provenance sidecar to the point lists
// the program writes.
//
// Threading rule: no shared state; each call works on its own file and its
// caller's arrays, from any thread.
//
// Readers allocate for what the file can hold (its line count), never for the
// count its header promises, so a damaged or hostile header costs nothing.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace hlc::common {

// Writes "count\n" then "%5.2f,%1.2f" per point with one ",%1.2f" per
// further column; a point is left out when lower > 0 and x < lower, or
// upper > 0 and x > upper (the header keeps the full count). 1 when written,
// -1 when an array is missing ("no points") or the file could not be written
// (the reason in *problem when given, for the user's message).
int writePointList(const double* x, const double* const* columns, int columnCount, int count,
                   const char* fileName, double lower, double upper,
                   std::string* problem = nullptr);

// Reads a point list: x and y are replaced by arrays of (points the file may
// hold) + 2 values, *count by the points stored (those inside the bounds
// whose line is ended by a line end). 1, or -1 for a file that cannot be
// read, holds 5 bytes or fewer, or does not begin with a number (x and y are
// then left empty).
int LogFile_ReadBufToDouble(void* object, const char* fileName, std::vector<double>& x,
                            std::vector<double>& y, int* count, double lower, double upper);

// Reads a grid file into columnCount single-precision columns. The header is
// "rows" or, with headerMode 1, "nx,ny,..." (rows = nx * ny). A row is the
// line up to its first white space, split at commas into integers; it is
// left out when field 0 is outside the bounds (as above) or when it has fewer
// fields than columns are asked for. 1 or -1 (as above).
int LogFile_ReadBufDimToDouble(void* object, const char* fileName,
                               std::vector<std::vector<float>>& columns, int columnCount,
                               int* rowCount, double lower, double upper, int headerMode);

// The same readers over a text already in memory (tests, fuzzing).
int readPointList(const char* data, std::size_t size, std::vector<double>& x,
                  std::vector<double>& y, int* count, double lower, double upper);
int readGrid(const char* data, std::size_t size, std::vector<std::vector<float>>& columns,
             int columnCount, int* rowCount, double lower, double upper, int headerMode);

// The file readers with the reason of a refusal in *problem: not a regular
// file (a FIFO is never opened for good), larger than
// platform::kMaxReadFileBytes, a line beyond platform::kMaxReadLineBytes, a
// read error, or no count at the start. Files are read line by line and
// only until the header's count of points or rows is stored. 1, -1 for a
// file that cannot be read, kRefusedFile for one refused as above (the
// reader's users tell the user which file and why).
inline constexpr int kRefusedFile = -2;
// Heads the list of refused files in the message their users show.
inline constexpr const char* kRefusedFilesHeading = "These files were not read:";
int readPointListFile(const char* fileName, std::vector<double>& x, std::vector<double>& y,
                      int* count, double lower, double upper, std::string* problem);
// `progress`, when given, is told the bytes read so far and the file's size
// every few thousand rows; returning false stops the read (-1, "stopped").
using ReadProgress = std::function<bool(std::size_t done, std::size_t size)>;
int readGridFile(const char* fileName, std::vector<std::vector<float>>& columns, int columnCount,
                 int* rowCount, double lower, double upper, int headerMode, std::string* problem,
                 const ReadProgress& progress = {});

}  // namespace hlc::common
