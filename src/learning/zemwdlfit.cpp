// Fits the win/draw/loss model to self-play positions by maximum likelihood and checks the fit on
// held-out files.
//
//   zemwdlfit [--low M] [--high M] [--degree D] FILE... [--hold FILE...]
//
// Each FILE is an xz-compressed list of lines `FEN | score | result`, score in centipawns and
// result 1.0/0.5/0.0, both from White's point of view. The model is
//   P(win)  = 1 / (1 + exp(-( cp - a(x)) / b(x)))
//   P(loss) = 1 / (1 + exp(-(-cp - a(x)) / b(x)))
//   P(draw) = 1 - P(win) - P(loss)
// with x = clamp(material, low, high) / 78 and a, b polynomials of degree D. It is symmetric
// under swapping the colours (cp -> -cp, win <-> loss), so fitting from White's point of view gives
// the same coefficients as fitting from the side to move's.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// With PieceValue's 1/3/3/5/9, one side's full set is 8 + 6 + 6 + 10 + 9 = 39, so the start
// position totals 78 and x is 1 there.
constexpr double MATERIAL_SCALE = 78.0;  // both sides' material in the start position
constexpr int MAX_DEGREE = 5;
// Both a and b have degree + 1 coefficients, which gives 12 at the maximum degree of 5. The
// vectors and matrices are sized for that maximum, and only the leading Params() entries are used.
constexpr int MAX_PARAMS = 2 * (MAX_DEGREE + 1);

// The values double as indices into every three-element count or probability array and fill the
// low two bits of the MakeCells sort key.
enum Outcome : uint8_t { WHITE_LOSS = 0, DRAW = 1, WHITE_WIN = 2 };

// ParseLine keeps cp within ±30000, so it fits int16, and keeps material at 255 or below, so it
// fits uint8.
struct Sample {
    int16_t cp;
    uint8_t material;
    uint8_t outcome;
};

// Positions with the same clamped material and score share one cell: the likelihood needs only
// the counts of each outcome.
struct Cell {
    // Holds the material as clamped by the Range passed to MakeCells.
    int material;
    int cp;
    std::array<double, 3> count;  // indexed by Outcome
};

// Kings and any other character count 0.
int PieceValue(char c) {
    switch (c) {
    case 'p': case 'P': return 1;
    case 'n': case 'N': case 'b': case 'B': return 3;
    case 'r': case 'R': return 5;
    case 'q': case 'Q': return 9;
    default: return 0;
    }
}

// Material from the placement field only; returns -1 when the field is not a placement.
int PlacementMaterial(const char* fen, const char* end) {
    // Scans up to the first space or the end pointer. Digits add empty squares, letters add one
    // square each, and slashes are ignored. Only the total of 64 is checked, not each rank. For
    // example, "8/8/8/8/8/8/8/K6k" covers 64 squares with material 0.
    int material = 0;
    int squares = 0;
    for (const char* p = fen; p < end && *p != ' '; ++p) {
        if (*p >= '1' && *p <= '8')
            squares += *p - '0';
        else if (*p == '/')
            continue;
        else if (std::strchr("pnbrqkPNBRQK", *p) != nullptr) {
            material += PieceValue(*p);
            ++squares;
        } else
            return -1;
    }
    return squares == 64 ? material : -1;
}

// Everything before the first bar is the FEN, the text between the bars is the score and the text
// after the second bar is the result. strtol and strtod skip leading spaces, so "fen | 35 | 1.0"
// parses.
bool ParseLine(const char* line, Sample& out) {
    const char* bar1 = std::strchr(line, '|');
    if (bar1 == nullptr) return false;
    const char* bar2 = std::strchr(bar1 + 1, '|');
    if (bar2 == nullptr) return false;
    int material = PlacementMaterial(line, bar1);
    if (material < 0 || material > 255) return false;
    char* end = nullptr;
    long cp = std::strtol(bar1 + 1, &end, 10);
    // The ±30000 limit keeps cp in int16 and keeps cp + 40000 positive in the MakeCells key.
    if (end == bar1 + 1 || cp < -30000 || cp > 30000) return false;
    double result = std::strtod(bar2 + 1, &end);
    if (end == bar2 + 1) return false;
    out.cp = static_cast<int16_t>(cp);
    out.material = static_cast<uint8_t>(material);
    // The result is compared as an exact double, so "1", "1.0" and "1.00" all count as a win,
    // while any value other than 1, 0.5 or 0 rejects the line.
    if (result == 1.0)
        out.outcome = WHITE_WIN;
    else if (result == 0.5)
        out.outcome = DRAW;
    else if (result == 0.0)
        out.outcome = WHITE_LOSS;
    else
        return false;
    return true;
}

bool ReadFile(const std::string& path, std::vector<Sample>& samples) {
    // The file is decompressed by an external xz process, single-threaded, and read from its
    // standard output.
    std::string command = "xz -dc -T1 '" + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        std::fprintf(stderr, "cannot run: %s\n", command.c_str());
        return false;
    }
    char line[512];
    long lines = 0;
    long bad = 0;
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        ++lines;
        Sample s;
        if (ParseLine(line, s))
            samples.push_back(s);
        else if (++bad <= 3)
            std::fprintf(stderr, "%s:%ld: cannot parse: %s", path.c_str(), lines, line);
    }
    int status = pclose(pipe);
    // A nonzero xz exit status or an empty stream fails the file.
    if (status != 0 || lines == 0) {
        std::fprintf(stderr, "%s: reading failed (status %d, %ld lines)\n", path.c_str(), status,
                     lines);
        return false;
    }
    // A single malformed line fails the whole file, even though its good samples were already
    // appended. main then exits with status 1.
    if (bad > 0) {
        std::fprintf(stderr, "%s: %ld malformed lines\n", path.c_str(), bad);
        return false;
    }
    // If there is no slash, rfind returns npos, and npos + 1 wraps to 0, so the whole path is
    // printed.
    std::printf("read %-28s %8ld positions\n", path.substr(path.rfind('/') + 1).c_str(), lines);
    return true;
}

// Both bounds are inclusive. main keeps low ≤ high within 0..255.
struct Range {
    int low;
    int high;
    int Clamp(int m) const { return std::clamp(m, low, high); }
};

// Each sample becomes one 64-bit key: clamped material above bit 32, cp + 40000 in bits 2 to 31
// and the outcome in bits 0 and 1. Sorting places equal (material, cp) pairs next to each other,
// so one pass fills each cell's three counts. For example, material 40, cp -50 and a draw give (40
// << 32) | (39950 << 2) | 1, and decoding gives back 39950 - 40000 = -50.
std::vector<Cell> MakeCells(const std::vector<Sample>& samples, Range range) {
    std::vector<uint64_t> keys;
    keys.reserve(samples.size());
    for (const Sample& s : samples) {
        uint64_t key = (static_cast<uint64_t>(range.Clamp(s.material)) << 32) |
                       (static_cast<uint64_t>(s.cp + 40000) << 2) | s.outcome;
        keys.push_back(key);
    }
    std::sort(keys.begin(), keys.end());
    std::vector<Cell> cells;
    for (uint64_t key : keys) {
        int material = static_cast<int>(key >> 32);
        int cp = static_cast<int>((key >> 2) & 0x3fffffff) - 40000;
        if (cells.empty() || cells.back().material != material || cells.back().cp != cp)
            cells.push_back({material, cp, {0, 0, 0}});
        cells.back().count[key & 3] += 1;
    }
    return cells;
}

struct Model {
    int degree = 3;
    // theta[0..degree] holds a's coefficients and theta[degree + 1..] holds b's, each lowest power
    // first.
    std::array<double, MAX_PARAMS> theta{};  // a's coefficients, then b's

    int Params() const { return 2 * (degree + 1); }
    double A(double x) const { return Poly(x, 0); }
    double B(double x) const { return Poly(x, degree + 1); }
    // Horner's rule from the highest power down. For example, with degree 1, coefficients {100,
    // 50} and x = 0.5, the value is 50 × 0.5 + 100 = 125.
    double Poly(double x, int first) const {
        double value = 0.0;
        for (int k = degree; k >= 0; --k) value = value * x + theta[first + k];
        return value;
    }
};

double Sigmoid(double t) { return 1.0 / (1.0 + std::exp(-t)); }

struct Probabilities {
    double win, draw, loss;
};

// Draw is whatever the win and loss sigmoids leave. For example, a = b = 100 at cp 0 gives a win
// of sigmoid(-1) ≈ 0.269, a loss of ≈ 0.269 and a draw of ≈ 0.462.
Probabilities Predict(const Model& model, int material, int cp) {
    double x = material / MATERIAL_SCALE;
    double a = model.A(x);
    double b = model.B(x);
    double win = Sigmoid((cp - a) / b);
    double loss = Sigmoid((-cp - a) / b);
    return {win, 1.0 - win - loss, loss};
}

// The model is only valid while a > 0 (else P(draw) < 0) and b > 0 over the whole clamped range.
bool Valid(const Model& model, Range range) {
    for (int m = range.low; m <= range.high; ++m) {
        double x = m / MATERIAL_SCALE;
        if (!(model.A(x) > 0.0) || !(model.B(x) > 0.0)) return false;
    }
    return true;
}

// This floor keeps each logarithm finite when a probability underflows or the computed draw rate
// falls to or below zero.
constexpr double TINY = 1e-300;

double LogLikelihood(const Model& model, const std::vector<Cell>& cells, Range range) {
    // An invalid model scores minus infinity, so Fit's line search never accepts a step into it
    // from a valid model.
    if (!Valid(model, range)) return -std::numeric_limits<double>::infinity();
    double sum = 0.0;
    for (const Cell& c : cells) {
        Probabilities p = Predict(model, c.material, c.cp);
        sum += c.count[WHITE_WIN] * std::log(std::max(p.win, TINY)) +
               c.count[DRAW] * std::log(std::max(p.draw, TINY)) +
               c.count[WHITE_LOSS] * std::log(std::max(p.loss, TINY));
    }
    return sum;
}

using Vector = std::array<double, MAX_PARAMS>;
using Matrix = std::array<Vector, MAX_PARAMS>;

// Gradient of the log-likelihood and the outer-product (information) approximation of its
// Hessian, summed over every position.
void GradientAndInformation(const Model& model, const std::vector<Cell>& cells, Vector& gradient,
                            Matrix& information) {
    const int n = model.Params();
    const int half = model.degree + 1;
    gradient.fill(0.0);
    for (Vector& row : information) row.fill(0.0);
    for (const Cell& c : cells) {
        double x = c.material / MATERIAL_SCALE;
        double a = model.A(x);
        double b = model.B(x);
        // u and v are the win and loss sigmoid arguments. Their derivatives are chained below into
        // derivatives with respect to a and b.
        double u = (c.cp - a) / b;
        double v = (-c.cp - a) / b;
        double win = Sigmoid(u);
        double loss = Sigmoid(v);
        // The floor stops the draw derivatives from dividing by zero.
        double draw = std::max(1.0 - win - loss, TINY);
        // d log P / du and d log P / dv for each outcome.
        std::array<double, 3> dU{}, dV{};
        // The derivative of log sigmoid(t) is 1 - sigmoid(t). The draw terms come from d(1 - σ(u)
        // - σ(v))/du = -σ(u)(1 - σ(u)), divided by P(draw).
        dU[WHITE_WIN] = 1.0 - win;
        dV[WHITE_WIN] = 0.0;
        dU[WHITE_LOSS] = 0.0;
        dV[WHITE_LOSS] = 1.0 - loss;
        dU[DRAW] = -win * (1.0 - win) / draw;
        dV[DRAW] = -loss * (1.0 - loss) / draw;
        std::array<double, MAX_DEGREE + 1> powers{};
        powers[0] = 1.0;
        for (int k = 1; k < half; ++k) powers[k] = powers[k - 1] * x;
        for (int o = 0; o < 3; ++o) {
            // Outcomes absent from a cell add nothing, so they are skipped.
            if (c.count[o] == 0.0) continue;
            // Since du/da = dv/da = -1/b, du/db = -u/b and dv/db = -v/b, these are the derivatives
            // of log P with respect to a and b. Multiplying by x^k gives the derivative with
            // respect to coefficient k.
            double dA = -(dU[o] + dV[o]) / b;
            double dB = -(u * dU[o] + v * dV[o]) / b;
            Vector score{};
            for (int k = 0; k < half; ++k) {
                score[k] = dA * powers[k];
                score[half + k] = dB * powers[k];
            }
            // Each outcome adds count times its score to the gradient, and count times the outer
            // product of the score with itself to the lower triangle of the information matrix.
            for (int i = 0; i < n; ++i) {
                gradient[i] += c.count[o] * score[i];
                for (int j = 0; j <= i; ++j) information[i][j] += c.count[o] * score[i] * score[j];
            }
        }
    }
    // Mirrors the lower triangle into the upper one so Solve sees the full symmetric matrix.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < i; ++j) information[j][i] = information[i][j];
}

// Solves m * x = rhs by Gaussian elimination with partial pivoting.
bool Solve(Matrix m, Vector rhs, int n, Vector& x) {
    // The matrix and right-hand side are taken by value, so the caller's copies stay intact. Only
    // the leading n by n block is used. The solve fails when no pivot reaches 1e-300 in magnitude.
    for (int col = 0; col < n; ++col) {
        int pivot = col;
        for (int r = col + 1; r < n; ++r)
            if (std::fabs(m[r][col]) > std::fabs(m[pivot][col])) pivot = r;
        if (std::fabs(m[pivot][col]) < 1e-300) return false;
        std::swap(m[col], m[pivot]);
        std::swap(rhs[col], rhs[pivot]);
        for (int r = col + 1; r < n; ++r) {
            double f = m[r][col] / m[col][col];
            for (int k = col; k < n; ++k) m[r][k] -= f * m[col][k];
            rhs[r] -= f * rhs[col];
        }
    }
    // Back substitution on the upper triangle left by elimination.
    for (int r = n - 1; r >= 0; --r) {
        double s = rhs[r];
        for (int k = r + 1; k < n; ++k) s -= m[r][k] * x[k];
        x[r] = s / m[r][r];
    }
    return true;
}

// Scoring steps with the information matrix, halved until the likelihood improves.
Model Fit(Model model, const std::vector<Cell>& cells, Range range, double positions) {
    double ll = LogLikelihood(model, cells, range);
    for (int iteration = 1; iteration <= 500; ++iteration) {
        Vector gradient;
        Matrix information;
        GradientAndInformation(model, cells, gradient, information);
        Vector step{};
        if (!Solve(information, gradient, model.Params(), step)) {
            std::fprintf(stderr, "singular information matrix\n");
            break;
        }
        double scale = 1.0;
        Model next = model;
        double nextLl = -std::numeric_limits<double>::infinity();
        // The scale runs from 1 down to 2^-39, and the first trial that does not lower the
        // likelihood is kept.
        for (int halvings = 0; halvings < 40; ++halvings, scale *= 0.5) {
            next = model;
            for (int i = 0; i < model.Params(); ++i) next.theta[i] += scale * step[i];
            nextLl = LogLikelihood(next, cells, range);
            if (nextLl >= ll) break;
        }
        if (!(nextLl >= ll)) break;
        double gain = nextLl - ll;
        model = next;
        ll = nextLl;
        // Progress is printed on every tenth iteration and on the final converged one.
        if (iteration % 10 == 0 || gain < 1e-7 * positions)
            std::printf("  iteration %3d  log-likelihood per position %.7f\n", iteration,
                        ll / positions);
        // The tolerance grows with the data. For example, with 1,000,000 positions, fitting stops
        // once a step gains less than 0.1.
        if (gain < 1e-7 * positions) break;
    }
    return model;
}

double Total(const std::vector<Cell>& cells) {
    double n = 0.0;
    for (const Cell& c : cells) n += c.count[0] + c.count[1] + c.count[2];
    return n;
}

// The same data under the best material- and score-blind model: the overall outcome frequencies.
double BaselineLogLikelihood(const std::vector<Cell>& cells) {
    std::array<double, 3> totals{};
    for (const Cell& c : cells)
        for (int o = 0; o < 3; ++o) totals[o] += c.count[o];
    double n = totals[0] + totals[1] + totals[2];
    double ll = 0.0;
    for (int o = 0; o < 3; ++o)
        if (totals[o] > 0) ll += totals[o] * std::log(totals[o] / n);
    return ll;
}

// Accumulates positions, observed outcome counts and expected counts (count × predicted
// probability). Print divides both by n to show rates, and prints nothing for an empty bucket.
struct Tally {
    double n = 0;
    std::array<double, 3> observed{};
    std::array<double, 3> predicted{};

    void Add(const Cell& c, const Probabilities& p) {
        double count = c.count[0] + c.count[1] + c.count[2];
        n += count;
        for (int o = 0; o < 3; ++o) observed[o] += c.count[o];
        predicted[WHITE_WIN] += count * p.win;
        predicted[DRAW] += count * p.draw;
        predicted[WHITE_LOSS] += count * p.loss;
    }
    void Print(const char* label) const {
        if (n == 0) return;
        std::printf("%-22s %8.0f   %5.3f %5.3f %5.3f   %5.3f %5.3f %5.3f\n", label, n,
                    predicted[WHITE_WIN] / n, predicted[DRAW] / n, predicted[WHITE_LOSS] / n,
                    observed[WHITE_WIN] / n, observed[DRAW] / n, observed[WHITE_LOSS] / n);
    }
};

// ScoreBucket counts the edges at or below cp. For example, -30 passes -400, -200, -100 and -30,
// which gives bucket 4 ("cp -30..30"). 30 fails at 31 and stays in bucket 4, while 31 moves to
// bucket 5.
constexpr int SCORE_EDGES[] = {-400, -200, -100, -30, 31, 101, 201, 401};
constexpr int SCORE_BUCKETS = std::size(SCORE_EDGES) + 1;
const char* const SCORE_LABELS[SCORE_BUCKETS] = {"cp < -400",     "cp -400..-201", "cp -200..-101",
                                                 "cp -100..-31",  "cp -30..30",    "cp 31..100",
                                                 "cp 101..200",   "cp 201..400",   "cp > 400"};

int ScoreBucket(int cp) {
    int bucket = 0;
    while (bucket < SCORE_BUCKETS - 1 && cp >= SCORE_EDGES[bucket]) ++bucket;
    return bucket;
}

// Used in the same way as the score edges: material 9 lands in bucket 0, and material 10 in bucket
// 1.
constexpr int MATERIAL_EDGES[] = {10, 18, 31, 46, 61};
constexpr int MATERIAL_BUCKETS = std::size(MATERIAL_EDGES) + 1;
const char* const MATERIAL_LABELS[MATERIAL_BUCKETS] = {"m 0..9", "m 10..17", "m 18..30",
                                                       "m 31..45", "m 46..60", "m 61+"};

int MaterialBucket(int m) {
    int bucket = 0;
    while (bucket < MATERIAL_BUCKETS - 1 && m >= MATERIAL_EDGES[bucket]) ++bucket;
    return bucket;
}

// Predicted against observed outcome rates, by score bucket, by material bucket and by both. The
// material buckets use the unclamped count so the clamped ends show whether clamping costs fit.
void PrintCalibration(const Model& model, const std::vector<Sample>& samples, Range range) {
    // The cells are rebuilt over 0..255 so the buckets see true material. Prediction still clamps
    // to the fitted range.
    std::vector<Cell> cells = MakeCells(samples, Range{0, 255});
    std::array<Tally, SCORE_BUCKETS> byScore;
    std::array<Tally, MATERIAL_BUCKETS> byMaterial;
    std::array<std::array<Tally, SCORE_BUCKETS>, MATERIAL_BUCKETS> byBoth;
    for (const Cell& c : cells) {
        Probabilities p = Predict(model, range.Clamp(c.material), c.cp);
        int s = ScoreBucket(c.cp);
        int m = MaterialBucket(c.material);
        byScore[s].Add(c, p);
        byMaterial[m].Add(c, p);
        byBoth[m][s].Add(c, p);
    }
    const char* header = "                         count   predicted W/D/L     observed W/D/L\n";
    std::printf("\nBy score (White's view):\n%s", header);
    for (int s = 0; s < SCORE_BUCKETS; ++s) byScore[s].Print(SCORE_LABELS[s]);
    std::printf("\nBy material (both sides, unclamped):\n%s", header);
    for (int m = 0; m < MATERIAL_BUCKETS; ++m) byMaterial[m].Print(MATERIAL_LABELS[m]);
    std::printf("\nBy material and score:\n%s", header);
    for (int m = 0; m < MATERIAL_BUCKETS; ++m)
        for (int s = 0; s < SCORE_BUCKETS; ++s) {
            std::string label = std::string(MATERIAL_LABELS[m]) + " " + SCORE_LABELS[s];
            byBoth[m][s].Print(label.c_str());
        }
}

// Prints the coefficients as C++ array declarations, lowest power first, followed by a table at
// sample materials. The W/D/L columns are per mille, and positive cp means White is ahead.
void PrintModel(const Model& model, Range range) {
    std::printf("\na(x), b(x) with x = clamp(material, %d, %d) / %.0f, lowest power first:\n",
                range.low, range.high, MATERIAL_SCALE);
    auto print = [&](const char* name, int first) {
        std::printf("constexpr double %s[] = {", name);
        for (int k = 0; k <= model.degree; ++k)
            std::printf("%s%.6f", k == 0 ? "" : ", ", model.theta[first + k]);
        std::printf("};\n");
    };
    print("WIN_EVEN_COEFFS", 0);
    print("WIN_SPREAD_COEFFS", model.degree + 1);
    std::printf("\n material       a(x)      b(x)   W/D/L at 0, 100, 200, 300 cp (side ahead)\n");
    for (int m : {range.low, 24, 32, 40, 48, 58, 68, range.high}) {
        double x = m / MATERIAL_SCALE;
        std::printf(" %8d %10.2f %9.2f  ", m, model.A(x), model.B(x));
        for (int cp : {0, 100, 200, 300}) {
            Probabilities p = Predict(model, m, cp);
            std::printf("  %3.0f/%3.0f/%3.0f", 1000 * p.win, 1000 * p.draw, 1000 * p.loss);
        }
        std::printf("\n");
    }
}

// Prints both log-likelihoods per position. A value nearer zero than the outcome-frequency
// baseline means the model adds information.
void Report(const char* name, const Model& model, const std::vector<Cell>& cells, Range range) {
    double n = Total(cells);
    double ll = LogLikelihood(model, cells, range);
    double base = BaselineLogLikelihood(cells);
    std::printf("%s: %.0f positions, log-likelihood %.1f (%.5f per position); outcome "
                "frequencies alone %.5f per position\n",
                name, n, ll, ll / n, base / n);
}

// Returns 2 so callers can use the result directly as an exit status.
int Usage() {
    std::fprintf(stderr,
                 "usage: zemwdlfit [--low M] [--high M] [--degree D] FILE... [--hold FILE...]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Range range{8, 78};
    Model model;
    std::vector<std::string> fitFiles, holdFiles;
    bool holding = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Uses atoi, so a non-numeric value reads as 0. A missing value exits with the usage
        // message.
        auto value = [&]() -> int {
            if (i + 1 >= argc) std::exit(Usage());
            return std::atoi(argv[++i]);
        };
        if (arg == "--low")
            range.low = value();
        else if (arg == "--high")
            range.high = value();
        else if (arg == "--degree")
            model.degree = value();
        else if (arg == "--hold")
            holding = true;
        else if (!arg.empty() && arg[0] == '-')
            return Usage();
        else
            (holding ? holdFiles : fitFiles).push_back(arg);
    }
    if (fitFiles.empty() || model.degree < 0 || model.degree > MAX_DEGREE || range.low < 0 ||
        range.low > range.high || range.high > 255)
        return Usage();

    std::vector<Sample> fitSamples, holdSamples;
    for (const std::string& f : fitFiles)
        if (!ReadFile(f, fitSamples)) return 1;
    for (const std::string& f : holdFiles)
        if (!ReadFile(f, holdSamples)) return 1;

    std::vector<Cell> fitCells = MakeCells(fitSamples, range);
    double positions = Total(fitCells);
    std::printf("fitting degree %d on %.0f positions (%zu cells), material clamped to %d..%d\n",
                model.degree, positions, fitCells.size(), range.low, range.high);
    // A start that is valid everywhere: a constant draw margin and spread.
    model.theta.fill(0.0);
    model.theta[0] = 100.0;
    model.theta[model.degree + 1] = 100.0;
    // The starting point has a = b = 100 at every material, with all higher coefficients zero, so
    // it passes Valid for any range.
    model = Fit(model, fitCells, range, positions);

    Vector gradient;
    Matrix information;
    // The gradient is recomputed at the result. Its largest absolute component shows how close the
    // fit is to a stationary point.
    GradientAndInformation(model, fitCells, gradient, information);
    double norm = 0.0;
    for (int i = 0; i < model.Params(); ++i) norm = std::max(norm, std::fabs(gradient[i]));
    std::printf("largest gradient component at the optimum: %.3g\n", norm);

    PrintModel(model, range);
    std::printf("\n");
    Report("fit", model, fitCells, range);
    // Calibration uses the held-out files when there are any, and otherwise the files the model
    // was fitted on.
    if (!holdSamples.empty()) {
        Report("held out", model, MakeCells(holdSamples, range), range);
        std::printf("\nCalibration on the held-out files:");
        PrintCalibration(model, holdSamples, range);
    } else {
        std::printf("\nCalibration on the fitted files:");
        PrintCalibration(model, fitSamples, range);
    }
    return 0;
}
