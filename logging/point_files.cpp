/*
 * Writes point lists through the common writer and puts a provenance sidecar beside each file that
 * was written. Both public entry points go through writeWithSidecar; the single-column form first
 * wraps its y array as a one-column table. A file that fails to write gets no sidecar.
 */
#include "logging/point_files.h"

#include "logging/provenance.h"
#include "platform/datetime.h"

namespace hlc::logging {
namespace {

int writeWithSidecar(const double* x, const double* const* columns, int columnCount, int count,
                     const char* fileName, double lower, double upper, std::string* problem) {
    // Taken before the write so that the sidecar's start and end times bracket it.
    const double start = platform::GetCurrentDateTime();
    if (common::writePointList(x, columns, columnCount, count, fileName, lower, upper, problem) !=
        1)
        return -1;
    Provenance p = currentProvenance();
    p.start = isoTime(start);
    p.end = isoTime(platform::GetCurrentDateTime());
    p.dataFile = absolutePath(fileName);
    p.columns.push_back("x");
    // Column names follow the file's order: x, then y1, y2, and so on, one per data column.
    for (int c = 0; c < columnCount; ++c) p.columns.push_back("y" + std::to_string(c + 1));
    writeProvenance(fileName, p);
    return 1;
}

}  // namespace

int LogFile_OpenWriteDouble(void*, const double* x, const double* y, int count,
                            const char* fileName, double lower, double upper,
                            std::string* problem) {
    // Null arrays are refused only when points are expected; a count of 0 or less goes on to the
    // writer.
    if (count > 0 && (!x || !y)) {
        if (problem) *problem = "no points";
        return -1;
    }
    const double* columns[1] = {y};
    return writeWithSidecar(x, columns, 1, count, fileName, lower, upper, problem);
}

int LogFile_OpenWriteMultiColumsDouble(void*, const double* x, const double* const* columns,
                                       int columnCount, int count, const char* fileName,
                                       double lower, double upper, std::string* problem) {
    return writeWithSidecar(x, columns, columnCount, count, fileName, lower, upper, problem);
}

}  // namespace hlc::logging
