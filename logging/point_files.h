#pragma once
// The point lists the program writes (spectra, corrected copies, the
// arithmetic table): the file (common/point_files.h) and its provenance
// sidecar.
//
// Threading rule: as the writer and the sidecar: safe from any thread.
#include <string>

#include "common/point_files.h"

namespace hlc::logging {

// Writes "count\n" then "%5.2f,%1.2f\n" per point; a point is left out when
// lower > 0 and x < lower, or upper > 0 and x > upper (the header keeps the
// full count). 1 when written, -1 when the file could not be written (the
// reason in *problem when given, for the user's message). A written file
// gets its sidecar.
int LogFile_OpenWriteDouble(void* object, const double* x, const double* y, int count,
                            const char* fileName, double lower, double upper,
                            std::string* problem = nullptr);
// As above with one ",%1.2f" per further column.
int LogFile_OpenWriteMultiColumsDouble(void* object, const double* x, const double* const* columns,
                                       int columnCount, int count, const char* fileName,
                                       double lower, double upper, std::string* problem = nullptr);

}  // namespace hlc::logging
