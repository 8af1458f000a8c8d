#include "eval/wdl.h"

#include <algorithm>
#include <cmath>

namespace {

// P(win) = 1 / (1 + exp(-(cp - a) / b)) and P(loss) the same for -cp, with a and b cubics in
// x = clamped material / 78 (lowest power first). a is the score at which a win is as likely as
// not, b how quickly the chances change with the score.
// Fitted by: D=/work/shared/data/selfplay; zemwdlfit --low 8 --high 78 --degree 3 $D/selfplay-s303-w{0,1}.txt.xz --hold $D/selfplay-s404-w{0,1}.txt.xz
constexpr double WIN_EVEN_COEFFS[] = {393.913933, -1451.838415, 2194.641474, -1084.569346};
constexpr double WIN_SPREAD_COEFFS[] = {154.704596, -499.770880, 1027.241413, -568.473925};
constexpr double MATERIAL_SCALE = 78.0;

// Beyond this the chances are settled to the per mille; clamping keeps exp() finite.
constexpr int SCORE_LIMIT = 4000;

constexpr double Cubic(const double (&c)[4], double x) {
    return ((c[3] * x + c[2]) * x + c[1]) * x + c[0];
}

// A draw is possible only while a > 0, and the chances must rise with the score, so b > 0.
constexpr bool ValidOverMaterialRange() {
    for (int m = WDL_MATERIAL_MIN; m <= WDL_MATERIAL_MAX; ++m) {
        double x = m / MATERIAL_SCALE;
        if (Cubic(WIN_EVEN_COEFFS, x) <= 0.0 || Cubic(WIN_SPREAD_COEFFS, x) <= 0.0) return false;
    }
    return true;
}
static_assert(ValidOverMaterialRange());

// Chance that the side with this score wins.
double WinChance(double cp, double even, double spread) {
    return 1.0 / (1.0 + std::exp((even - cp) / spread));
}

}  // namespace

Wdl WdlFromScore(int centipawns, int material) {
    double x = std::clamp(material, WDL_MATERIAL_MIN, WDL_MATERIAL_MAX) / MATERIAL_SCALE;
    double even = Cubic(WIN_EVEN_COEFFS, x);
    double spread = Cubic(WIN_SPREAD_COEFFS, x);
    double cp = std::clamp(centipawns, -SCORE_LIMIT, SCORE_LIMIT);
    // Win and loss go through the same expression with the score negated, so cp and -cp give
    // exactly swapped chances and a score of 0 gives win == loss.
    int win = static_cast<int>(std::lround(1000.0 * WinChance(cp, even, spread)));
    int loss = static_cast<int>(std::lround(1000.0 * WinChance(-cp, even, spread)));
    // Both round up only when the draw chance is under a per mille while the smaller side's chance
    // is at least half of one: never with these coefficients, but a refit could get there. Taking
    // the excess from the larger keeps the colour symmetry (an odd sum cannot split evenly) and
    // keeps win and loss monotone in the score.
    if (win + loss > 1000) {
        if (win > loss)
            --win;
        else
            --loss;
    }
    return {win, 1000 - win - loss, loss};
}
