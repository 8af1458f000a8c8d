// zemtrain: trains the learned evaluation from self-play game records or "FEN | score | result"
// files and writes the quantised network plus a text log of how it was made.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "board/init.h"
#include "learning/trainer.h"

namespace {

// Usage text. It is printed for --help and appended to the errors for an unknown option and for a
// run with no training files.
constexpr const char* kUsage = R"(usage: zemtrain [options] FILE...
Trains on FILEs of self-play game records (.zgr, positions kept by the load-time filters) or of
"FEN | score | result" lines, plain or .xz.
  --out PATH                 network to write (default zem.nnue); a log goes to PATH.txt
  --validation FILE...       hold these whole files out for validation
  --validation-fraction F    otherwise hold out this fraction of games (default 0.1)
  --positions N              positions to train on over the whole run, passing over the data
                             as often as it takes (default: --epochs passes)
  --epochs N                 passes over the training positions when --positions is not given
                             (default 10)
  --period N                 positions between validations and checkpoints (default one pass)
  --hidden N                 hidden size per side, 128 or 256 (default 128)
  --buckets N                output layers chosen by the number of pieces, 1 to 16 (default 1;
                             8 gives one for every 4 piece counts)
  --batch N                  positions per step (default 16384)
  --lr X                     Adam learning rate (default 0.001)
  --lr-schedule S            cosine: from --lr down to --lr times --lr-final over the run
                             (default); steps: times --lr-gamma at each of --lr-drops
  --lr-final X               (default 0.00243, that is 0.3^5)
  --lr-drops A,B,...         fractions of the run (default 0.67,0.9)
  --lr-gamma X               (default 0.1)
  --k X                      centipawns per sigmoid unit (default 120)
  --lambda X                 weight of the game result in the target (default 0.3)
  --loss-exponent X          (default 2)
  --scale N                  centipawns per unit of network output (default 100)
  --threads N                (default 2)
  --seed N                   same seed and threads give the same network (default 1)
  --checkpoint PATH          float checkpoint after every epoch (default PATH.ckpt of --out)
  --resume PATH              continue from a checkpoint
  --compare-positions N      held-out positions for the quantisation check (default 50000)
  --max-mean-diff X          fail if quantised and float differ more on average (default 5 cp)
  --max-diff X               fail if they differ more on any position (default 100 cp)
  --mirror                   also train on every position mirrored left to right
  --fit-k                    only print the k that best predicts results from scores
)";

// Every argument, load or write error ends here. The message goes to stderr with the program
// prefix and the process exits with status 1, so main never continues past a failed step.
[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "zemtrain: %s\n", message.c_str());
    std::exit(1);
}

// Parses the whole text with strtod. Empty text, trailing characters and non-finite results fail.
// For example "1e5" gives 100000, but "10x" is rejected. Integer options cast this double, so
// "2.7" for --threads becomes 2.
double NumberArgument(const std::string& text, const std::string& option) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(value)) Fail("bad value '" + text + "' for " + option);
    return value;
}

}  // namespace

// Exits with 0 on success, with 1 through Fail and with 2 when the quantised network strays beyond
// the --max-mean-diff or --max-diff limits.
int main(int argc, char** argv) {
    trainer::TrainOptions options;
    std::string outPath = "zem.nnue";
    std::string resumePath;
    std::vector<std::string> trainFiles, validationFiles;
    double epochs = 10;
    int hidden = nnue::kHidden, buckets = 1;
    double validationFraction = 0.1;
    // The default scale comes from a default-constructed FloatNetwork, so the option's default
    // follows that type.
    int scale = trainer::FloatNetwork{}.scale;
    std::size_t comparePositions = 50000;
    double maxMeanDiff = 5.0, maxDiff = 100.0;
    bool fitK = false;
    bool mirror = false;
    // Records whether --checkpoint was given. The default checkpoint path is then derived from the
    // final --out only after all arguments are parsed, whatever their order.
    bool checkpointGiven = false;

    // argv is joined with single spaces, without any quoting, so the log records how the run was
    // invoked.
    std::string commandLine;
    for (int i = 0; i < argc; ++i) {
        if (i > 0) commandLine += ' ';
        commandLine += argv[i];
    }

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Consumes the next argument and advances i so the loop skips it. It fails when the option
        // is the last argument.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) Fail(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--out") {
            outPath = value();
        } else if (arg == "--validation") {
            while (i + 1 < argc && std::string(argv[i + 1]).rfind("--", 0) != 0) validationFiles.push_back(argv[++i]);
            // --validation greedily takes every following argument that does not start with "--".
            // So "--validation a b c" holds out all three files, and training files must come
            // before it or after another option. The emptiness check uses the accumulated list, so
            // a repeated bare --validation after earlier files passes.
            if (validationFiles.empty()) Fail("--validation needs files");
        } else if (arg == "--validation-fraction") {
            validationFraction = NumberArgument(value(), arg);
        } else if (arg == "--epochs") {
            epochs = NumberArgument(value(), arg);
        } else if (arg == "--hidden") {
            // Truncated to int here. Only 128 or 256 is accepted, checked after parsing.
            hidden = int(NumberArgument(value(), arg));
        } else if (arg == "--buckets") {
            buckets = int(NumberArgument(value(), arg));
        } else if (arg == "--positions") {
            // A nonzero value overrides the epoch-based count that is filled in after loading.
            options.positions = std::uint64_t(NumberArgument(value(), arg));
        } else if (arg == "--period") {
            // Zero is reported as one pass over the training positions in the settings line.
            options.period = std::uint64_t(NumberArgument(value(), arg));
        } else if (arg == "--lr-schedule") {
            const std::string name = value();
            if (name != "cosine" && name != "steps") Fail("--lr-schedule is cosine or steps, not " + name);
            options.schedule = name == "cosine" ? trainer::Schedule::Cosine : trainer::Schedule::Steps;
        } else if (arg == "--lr-final") {
            options.finalRateFactor = NumberArgument(value(), arg);
        } else if (arg == "--batch") {
            options.batchSize = std::size_t(NumberArgument(value(), arg));
        } else if (arg == "--lr") {
            options.learningRate = NumberArgument(value(), arg);
        } else if (arg == "--lr-drops") {
            // A given list replaces the default drops instead of adding to them. Empty items are
            // skipped, so "0.5,,0.8" yields two drops and "," yields none.
            options.learningRateDrops.clear();
            std::stringstream list(value());
            for (std::string item; std::getline(list, item, ',');)
                if (!item.empty()) options.learningRateDrops.push_back(NumberArgument(item, arg));
        } else if (arg == "--lr-gamma") {
            options.learningRateGamma = NumberArgument(value(), arg);
        } else if (arg == "--k") {
            options.k = NumberArgument(value(), arg);
        } else if (arg == "--lambda") {
            options.lambda = NumberArgument(value(), arg);
        } else if (arg == "--loss-exponent") {
            options.lossExponent = NumberArgument(value(), arg);
        } else if (arg == "--scale") {
            scale = int(NumberArgument(value(), arg));
        } else if (arg == "--threads") {
            options.threads = int(NumberArgument(value(), arg));
        } else if (arg == "--seed") {
            options.seed = std::uint64_t(NumberArgument(value(), arg));
        } else if (arg == "--checkpoint") {
            options.checkpointPath = value();
            checkpointGiven = true;
        } else if (arg == "--resume") {
            resumePath = value();
        } else if (arg == "--compare-positions") {
            comparePositions = std::size_t(NumberArgument(value(), arg));
        } else if (arg == "--max-mean-diff") {
            maxMeanDiff = NumberArgument(value(), arg);
        } else if (arg == "--max-diff") {
            maxDiff = NumberArgument(value(), arg);
        } else if (arg == "--mirror") {
            mirror = true;
        } else if (arg == "--fit-k") {
            fitK = true;
        } else if (arg.rfind("--", 0) == 0) {
            // Only arguments starting with "--" are taken as options. Anything else, including
            // "-x", is treated as a training file.
            Fail("unknown option " + arg + "\n" + kUsage);
        } else {
            trainFiles.push_back(arg);
        }
    }
    if (trainFiles.empty()) Fail(std::string("no training files\n") + kUsage);
    // The negated comparison for epochs rejects zero and negative values. NaN cannot reach this
    // point because NumberArgument refuses non-finite input.
    if (!(epochs > 0) || options.batchSize < 1 || options.threads < 1 || scale < 1 || options.k <= 0)
        Fail("epochs, batch, threads, scale and k must be positive");
    if (hidden != nnue::kHidden && hidden != nnue::kWideHidden) Fail("--hidden must be 128 or 256");
    if (buckets < 1 || buckets > nnue::kMaxBuckets) Fail("--buckets must be from 1 to 16");
    if (!(validationFraction > 0.0 && validationFraction < 1.0))
        Fail("--validation-fraction must be above 0 and below 1");
    // Applied after parsing so the checkpoint tracks whichever --out was given last.
    if (!checkpointGiven) options.checkpointPath = outPath + ".ckpt";

    // The log file is opened, and truncated, before any data is loaded, so even a run that fails
    // while loading leaves the command line in it.
    std::ofstream log(outPath + ".txt");
    // Each line goes to stdout and to the log, and both are flushed. Progress shows at once and
    // the log stays complete if a later Fail exits the process.
    auto say = [&](const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        log << line << '\n';
        log.flush();
    };
    // Formats into a fixed 512-byte buffer, and snprintf truncates anything longer. Arguments must
    // match the printf pattern, which is why the 64-bit counters are cast to unsigned long long
    // for %llu.
    auto format = [](const char* pattern, auto... values) {
        char buffer[512];
        std::snprintf(buffer, sizeof buffer, pattern, values...);
        return std::string(buffer);
    };
    say("command: " + commandLine);

    // Board tables are initialised before any file is loaded or any network is evaluated.
    InitBoardTables();
    const auto start = std::chrono::steady_clock::now();
    trainer::Dataset all, validation;
    std::string error;
    for (const auto& path : trainFiles) {
        // All files append to one dataset, so each file's count is the growth since before.
        const std::size_t before = all.Size();
        if (!trainer::LoadFile(path, all, error)) Fail(error);
        say(format("train file: %s (%zu positions)", path.c_str(), all.Size() - before));
    }
    for (const auto& path : validationFiles) {
        const std::size_t before = validation.Size();
        if (!trainer::LoadFile(path, validation, error)) Fail(error);
        say(format("validation file: %s (%zu positions)", path.c_str(), validation.Size() - before));
    }

    // --fit-k uses every loaded training position before any split. It then exits without training
    // or writing a network, though the log is still written.
    if (fitK) {
        say(format("fitted k: %.1f (sigmoid(score / k) against results, %zu positions)", trainer::FitK(all), all.Size()));
        return 0;
    }

    trainer::Dataset train;
    if (validationFiles.empty()) {
        // The split is by whole games and uses the training seed, so the same seed reproduces the
        // same held-out games.
        trainer::SplitGames(all, validationFraction, options.seed, train, validation);
        say(format("held out %.3f of the games for validation", validationFraction));
    } else {
        // With explicit validation files, every loaded training position is used for training.
        train = std::move(all);
    }
    if (train.Size() == 0) Fail("no training positions");
    if (validation.Size() == 0) Fail("no validation positions (too few games to hold some out?)");
    // Mirroring happens after the split, so only training positions gain mirrors and validation is
    // never mirrored.
    if (mirror) {
        trainer::AddFileMirrors(train);
        say("training positions doubled by their left-right mirrors");
    }
    say(format("positions: %zu train, %zu validation; load time %.1f s", train.Size(), validation.Size(),
               std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()));
    // The position count is derived from the possibly mirrored training size. For example, 10
    // epochs over 1,000,000 positions gives 10,000,000, and 2.5 epochs over 3 positions gives
    // llround(7.5) = 8.
    if (options.positions == 0) options.positions = std::uint64_t(std::llround(epochs * double(train.Size())));
    // Builds a text description of the learning-rate schedule for the settings line: the final
    // factor for cosine, or the gamma followed by each drop fraction for steps.
    const std::string schedule =
        options.schedule == trainer::Schedule::Cosine
            ? format("cosine to x%g", options.finalRateFactor)
            : format("x%g at fractions", options.learningRateGamma) + [&] {
                  std::string drops;
                  for (double d : options.learningRateDrops) drops += format(" %g", d);
                  return drops;
              }();
    say(format("settings: hidden %d, buckets %d, positions %llu (%.2f passes), period %llu, batch %zu, lr %g (",
               hidden, buckets,
               (unsigned long long)options.positions, double(options.positions) / double(train.Size()),
               (unsigned long long)(options.period ? options.period : train.Size()), options.batchSize,
               options.learningRate) +
        schedule +
        format("), k %g, lambda %g, loss exponent %g, scale %d, threads %d, seed %llu", options.k, options.lambda,
               options.lossExponent, scale, options.threads, (unsigned long long)options.seed));

    // A fresh network is always built from the seed and the size flags. A resumed checkpoint then
    // replaces it whole.
    trainer::Checkpoint state = trainer::StartTraining(trainer::InitialNetwork(options.seed, scale, hidden, buckets));
    if (!resumePath.empty()) {
        if (!trainer::LoadCheckpoint(resumePath, state, error)) Fail(error);
        // A checkpoint whose shape differs from --hidden and --buckets is refused rather than
        // trained with mismatched options.
        if (state.network.hidden != hidden || state.network.buckets != buckets)
            Fail(format("%s holds hidden %d with %d buckets; give the same --hidden and --buckets", resumePath.c_str(),
                        state.network.hidden, state.network.buckets));
        say(format("resumed from %s after %llu positions", resumePath.c_str(), (unsigned long long)state.positionsSeen));
    }
    // The loss before any step gives a baseline for the per-period reports, whether the network is
    // fresh or resumed.
    say(format("initial validation loss %.6f", trainer::MeanLoss(state.network, validation, options)));

    // The position count is noted before training so the throughput below counts only this run's
    // positions, not those seen before a resume.
    const std::uint64_t seenBefore = state.positionsSeen;
    const auto trainStart = std::chrono::steady_clock::now();
    // Train calls this callback once per period. The result carries the network with the lowest
    // validation loss and its period.
    const trainer::TrainResult result =
        trainer::Train(state, train, validation, options, [&](const trainer::PeriodReport& report) {
            say(format("period %3d  positions %llu  lr %.2e  train loss %.6f  validation loss %.6f  %.0f positions/s  %.1f s",
                       report.period, (unsigned long long)report.positionsSeen, report.learningRate, report.trainLoss,
                       report.validationLoss, report.positionsPerSecond, report.seconds));
        });
    const double trainSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - trainStart).count();
    // The time is floored at 1e-9 s so the rate never divides by zero.
    say(format("training time %.1f s, %.0f positions/s with validations; best validation loss %.6f at period %d",
               trainSeconds, double(state.positionsSeen - seenBefore) / std::max(trainSeconds, 1e-9),
               result.bestValidationLoss, result.bestPeriod));

    // The best network, not the last one, is quantised and written. The file is then read back
    // into a fresh Network, so the comparison below uses exactly what the file holds.
    if (!nnue::WriteNetworkFile(outPath, *trainer::Quantise(result.best), error)) Fail(error);
    auto reread = std::make_unique<nnue::Network>();
    if (!nnue::ReadNetworkFile(outPath, *reread, error)) Fail("written network does not read back: " + error);
    say("wrote " + outPath);

    const trainer::Agreement agreement =
        trainer::CompareQuantised(result.best, *reread, validation.Size() ? validation : train, comparePositions);
    say(format("quantised vs float on %zu %s positions: mean abs diff %.2f cp, max abs diff %.1f cp",
               agreement.positions, validation.Size() ? "validation" : "training", agreement.meanAbsDifference,
               agreement.maxAbsDifference));
    // On failure the network file has already been written. Only the exit status, 2, and the log
    // line mark it.
    if (!agreement.Within(maxMeanDiff, maxDiff)) {
        say(format("FAILED: quantisation error beyond the limits (mean %.1f, max %.1f cp)", maxMeanDiff, maxDiff));
        return 2;
    }
    return 0;
}
