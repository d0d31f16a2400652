/*
 * Simulates an XY stage and light sensor on top of a ControllerModel. installStageReplies swaps in
 * handlers for "H", "G", "W" and "R", and keeps the earlier "H" and "G" handlers for the forms
 * that are not moves. Moves and jogs add their step counts to m.stageX and m.stageY. Readings take
 * the beam profile at that position in millimetres, plus noise hashed from the position and seed.
 * "H" moves and "W" readings go through answer, which uses one shared counter, m.stageAnswers, to
 * drop or delay them; "G" and "R" replies skip it.
 */
#include "sim/stage_sensor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "sim/controller_model.h"

namespace hlc::sim {
namespace {

struct NamedShape {
    BeamShape shape;
    const char* name;
};
constexpr NamedShape kShapes[] = {{BeamShape::Gaussian, "gaussian"},
                                  {BeamShape::FlatTop, "flat-top"}};

std::uint64_t mixBits(std::uint64_t z) {
    z += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Sends one answer of the stage or sensor, `delayMs` after the command,
// unless the misbehaviour settings drop it or make it late.
void answer(ControllerModel& m, std::string line, int delayMs, std::vector<std::string>& replies) {
    const StageConfig& s = m.config().stage;
    // The counter rises before the checks, so dropped answers count too: with dropEvery 3 and
    // lateEvery 2, answer 2 is late, 3 is dropped, 4 is late and 6 is dropped.
    const std::uint64_t n = ++m.stageAnswers;
    if (s.dropEvery > 0 && n % static_cast<std::uint64_t>(s.dropEvery) == 0) return;
    if (s.lateEvery > 0 && n % static_cast<std::uint64_t>(s.lateEvery) == 0)
        delayMs += std::max(0, s.lateMs);
    // A delayed line goes to the model's queue rather than to this command's replies.
    if (delayMs > 0)
        m.delayed.push_back({delayMs, std::move(line)});
    else
        replies.push_back(std::move(line));
}

long valueAt(const Command& c, std::size_t i) {
    // A missing value reads as 0, so a move with one value moves in x only.
    return i < c.values.size() ? c.values[i] : 0;
}

}  // namespace

const char* beamShapeName(BeamShape shape) {
    for (const auto& s : kShapes)
        if (s.shape == shape) return s.name;
    // Any shape not listed in kShapes falls back to the Gaussian's name.
    return "gaussian";
}

// Matching is exact, and shape is left untouched when no name matches.
bool beamShapeFromName(std::string_view name, BeamShape& shape) {
    for (const auto& s : kShapes)
        if (name == s.name) {
            shape = s.shape;
            return true;
        }
    return false;
}

double beamValue(const BeamProfile& beam, double xMm, double yMm) {
    const double dx = xMm - beam.centreXMm;
    const double dy = yMm - beam.centreYMm;
    const double r2 = dx * dx + dy * dy;
    // A width of 0 or less gives the peak only exactly at the centre, which avoids dividing by
    // zero below.
    if (beam.widthMm <= 0.0) return r2 == 0.0 ? beam.peak : 0.0;
    if (beam.shape == BeamShape::FlatTop)
        return 4.0 * r2 <= beam.widthMm * beam.widthMm ? beam.peak : 0.0;
    // At r = w/2 the exponent is −ln 2, which halves the peak: a width of 4 mm and a peak of 10000
    // give 5000 at 2 mm.
    return beam.peak * std::exp(-4.0 * std::log(2.0) * r2 / (beam.widthMm * beam.widthMm));
}

double beamNoise(const BeamProfile& beam, long xSteps, long ySteps) {
    if (beam.noise <= 0.0) return 0.0;
    std::uint64_t h = mixBits(beam.seed);
    // The seed and both coordinates are mixed in a fixed order, so the same position and seed
    // always give the same noise; the cast through int64 converts negative step counts by their
    // two's-complement bits.
    h = mixBits(h ^ static_cast<std::uint64_t>(static_cast<std::int64_t>(xSteps)));
    h = mixBits(h ^ static_cast<std::uint64_t>(static_cast<std::int64_t>(ySteps)));
    // The top 53 bits of the hash divided by 2^53 give u in [0, 1), so the result lies in [−noise,
    // +noise).
    const double u = static_cast<double>(h >> 11) / 9007199254740992.0;  // [0, 1)
    return (2.0 * u - 1.0) * beam.noise;
}

SensorReading readSensor(const BeamProfile& beam, long xSteps, long ySteps) {
    // Noise is added before the clamp at 0, so a dim spot never reads negative.
    const double v = std::max(0.0, beamValue(beam, xSteps * kStageStepMm, ySteps * kStageStepMm) +
                                       beamNoise(beam, xSteps, ySteps));
    // uv comes from the unrounded value: 1234.6 with uvFraction 0.25 gives a value of 1235 and a
    // uv of 309.
    return {std::lround(v), std::lround(v * std::max(0.0, beam.uvFraction))};
}

std::string sensorLine(const SensorReading& reading) {
    return "W," + std::to_string(reading.value) + "," + std::to_string(reading.uv);
}

int travelMs(const StageConfig& stage, long dxSteps, long dySteps) {
    if (stage.travelMsPerMm <= 0.0) return 0;
    // Travel follows the longer axis: dx 100 and dy −40 at 20 ms/mm is 100 × 0.0175 = 1.75 mm,
    // which takes 35 ms.
    const double steps = static_cast<double>(std::max(std::labs(dxSteps), std::labs(dySteps)));
    return static_cast<int>(std::lround(steps * kStageStepMm * stage.travelMsPerMm));
}

void installStageReplies(ControllerModel& model) {
    // "H" alone is the power readings' inquiry; with values it is a move.
    ControllerModel::Handler readings = model.handlerOf('H');
    model.setHandler(
        'H', [readings](ControllerModel& m, const Command& c, std::vector<std::string>& replies) {
            if (!c.hasArguments) {
                if (readings) readings(m, c, replies);
                return;
            }
            const long dx = valueAt(c, 0), dy = valueAt(c, 1);
            // The stage moves whether or not its answer is later dropped or delayed.
            m.stageX += dx;
            m.stageY += dy;
            answer(m, c.text, travelMs(m.config().stage, dx, dy), replies);
        });
    // "G:1,n" is the LED panels' gain; the scan page's jogs are "G:±10,0"
    // and "G:0,±10". Every "G" line is echoed, as before.
    ControllerModel::Handler gain = model.handlerOf('G');
    model.setHandler(
        'G', [gain](ControllerModel& m, const Command& c, std::vector<std::string>& replies) {
            // Only a line with exactly two values whose first is not 1 counts as a jog; "G:1,n"
            // and every other form leave the stage where it is.
            if (c.hasArguments && c.values.size() == 2 && c.values[0] != 1) {
                m.stageX += c.values[0];
                m.stageY += c.values[1];
            }
            // Replies to "G" skip answer, so they are never dropped, delayed or counted.
            if (gain)
                gain(m, c, replies);
            else
                replies.push_back(c.text);
        });
    model.setHandler('W', [](ControllerModel& m, const Command&,
                             std::vector<std::string>& replies) {
        // A reading has no travel delay, so only the misbehaviour settings can drop or delay it.
        answer(m, sensorLine(readSensor(m.config().stage.beam, m.stageX, m.stageY)), 0, replies);
    });
    // The scan page's periodic sensor reading ("R_D_OUT_0": field 0 of an
    // "R" line); never dropped nor delayed, as the scan's own exchange is.
    model.setHandler(
        'R', [](ControllerModel& m, const Command&, std::vector<std::string>& replies) {
            // This reads at the current position, so it gives the same value "W" would, because
            // the noise depends only on position and seed.
            replies.push_back(
                "R" + std::to_string(readSensor(m.config().stage.beam, m.stageX, m.stageY).value));
        });
}

}  // namespace hlc::sim
