#pragma once
// The simulated XY stage and light sensor the scan drives: relative moves
// "H:dx,dy" and jogs "G:dx,dy" in motor steps of 0.0175 mm, and readings
// "W:" answered "W,<value>,<uv>" from a beam profile at the stage position.
// The noise of a reading is a function of the position and a seed only, so
// a scan that is resumed reads what an uninterrupted one would have read.
#include <cstdint>
#include <string>
#include <string_view>

namespace hlc::sim {

inline constexpr double kStageStepMm = 0.0175;

enum class BeamShape {
    Gaussian,  // peak × exp(−4 ln2 r² / width²): width is the full width at half maximum
    FlatTop,   // peak inside the disc of diameter width, 0 outside
};

const char* beamShapeName(BeamShape shape);
bool beamShapeFromName(std::string_view name, BeamShape& shape);

struct BeamProfile {
    BeamShape shape = BeamShape::Gaussian;
    double centreXMm = 0.0;  // stage position of the beam's centre
    double centreYMm = 0.0;
    double widthMm = 4.0;
    double peak = 10000.0;     // reading at the centre
    double noise = 0.0;        // largest deviation of a reading, in reading units
    double uvFraction = 0.25;  // the second value: this share of the first
    std::uint32_t seed = 1;
};

struct StageConfig {
    BeamProfile beam;
    // Travel time of a move or jog, per millimetre of the longer axis
    // (0: the answer comes at once).
    double travelMsPerMm = 0.0;
    // Misbehaviour, counted over the stage's and sensor's answers ("H:" and
    // "W" lines) together: every dropEvery-th goes unanswered, every
    // lateEvery-th comes lateMs later than it would (0: never).
    int dropEvery = 0;
    int lateEvery = 0;
    int lateMs = 0;
};

// The beam's reading at a position, without noise.
double beamValue(const BeamProfile& beam, double xMm, double yMm);
// The noise at a stage position: the same for the same position and seed,
// uniform within ±beam.noise.
double beamNoise(const BeamProfile& beam, long xSteps, long ySteps);

struct SensorReading {
    long value = 0;
    long uv = 0;
};
// The reading at a stage position: profile plus noise, rounded, never below 0.
SensorReading readSensor(const BeamProfile& beam, long xSteps, long ySteps);
// "W,<value>,<uv>".
std::string sensorLine(const SensorReading& reading);
// Milliseconds a move of (dx, dy) steps takes.
int travelMs(const StageConfig& stage, long dxSteps, long dySteps);

class ControllerModel;
// Installs the "H:", "G:", "W" and "R" handlers ("R" answers "R<value>",
// the first value of a reading at the stage position). "H" alone still answers the
// power readings and "G:1,n" (the LED panels' gain) is still only echoed.
void installStageReplies(ControllerModel& model);

}  // namespace hlc::sim
