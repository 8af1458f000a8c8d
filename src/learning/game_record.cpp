/*
 * Writes and reads the game record format and turns recorded games into training positions.
 * PackMove squeezes a move into 16 bits, and PackedMoveText turns it back into UCI text, which is
 * parsed against a Position replayed from the record's start FEN. ForEachKeptPosition drives that
 * replay, filters the positions and hands each one to a callback; ExtractPositions, ConvertGames
 * and CountGames are built on it. A reader must check the header once before its first ReadGame,
 * as RecordReader::open does.
 */
#include "learning/game_record.h"

#include <algorithm>
#include <memory>

#include "board/move.h"
#include "board/move_generation.h"
#include "board/position.h"
#include "search/score.h"

namespace {
// Keeps only the low byte. PutU16 writes the low byte first, which gives the file's little-endian
// order.
void PutU8(std::string& b, unsigned v) { b.push_back(static_cast<char>(v & 0xff)); }
void PutU16(std::string& b, unsigned v) {
    PutU8(b, v);
    PutU8(b, v >> 8);
}

bool GetBytes(std::FILE* in, unsigned char* out, size_t n) { return std::fread(out, 1, n, in) == n; }
}  // namespace

// The from-square goes in bits 0-5, the to-square in 6-11, and the promotion type minus one in
// 12-14. For e7e8q: 52 | 60 << 6 | 4 << 12 = 52 + 3840 + 16384 = 20276.
uint16_t PackMove(unsigned move) {
    const unsigned promotion = IsPromoteMove(move) ? static_cast<unsigned>(PromoteType(move) - 1) : 0;
    return static_cast<uint16_t>(MoveFromSq(move) | (MoveToSq(move) << 6) | (promotion << 12));
}

std::string PackedMoveText(uint16_t packed) {
    std::string text;
    // Squares count from a1 = 0, so from-square 52 gives file 52 % 8 = 4 ('e') and rank 52 / 8 = 6
    // ('7').
    const int from = packed & 63, to = (packed >> 6) & 63, promotion = (packed >> 12) & 7;
    text += static_cast<char>('a' + from % 8);
    text += static_cast<char>('1' + from / 8);
    text += static_cast<char>('a' + to % 8);
    text += static_cast<char>('1' + to / 8);
    // Only codes 1..4 add a letter, so entry 0 of the string is never read.
    if (promotion >= 1 && promotion <= 4) text += " nbrq"[promotion];
    return text;
}

// Writes only the magic; games follow it directly with no count.
void WriteGameRecordHeader(std::FILE* out) { std::fwrite(kGameRecordMagic, 1, 4, out); }

// Builds each game in memory and writes it with one fwrite. The opening plies and FEN length are
// narrowed to one byte each, and the ply count to two.
void WriteGame(std::FILE* out, const GameRecord& game) {
    std::string b;
    PutU8(b, static_cast<unsigned>(game.opening_plies));
    PutU8(b, static_cast<unsigned>(game.start_fen.size()));
    b += game.start_fen;
    PutU16(b, static_cast<unsigned>(game.plies.size()));
    for (const GamePly& p : game.plies) {
        PutU16(b, p.move);
        // The int16 score is stored as its 16-bit pattern; ReadGame casts it back to signed.
        PutU16(b, static_cast<uint16_t>(p.score));
    }
    PutU8(b, static_cast<unsigned>(game.result));
    std::fwrite(b.data(), 1, b.size(), out);
}

bool ReadGameRecordHeader(std::FILE* in) {
    unsigned char magic[4];
    return GetBytes(in, magic, 4) && std::equal(magic, magic + 4, kGameRecordMagic);
}

bool ReadGame(std::FILE* in, GameRecord& game, std::string& error) {
    error.clear();
    unsigned char head[2];
    const size_t got = std::fread(head, 1, 2, in);
    // Zero bytes read means a clean end of file, so the function returns false with error left
    // empty. A single byte means a damaged record.
    if (got == 0) return false;
    if (got != 2) {
        error = "truncated game header";
        return false;
    }
    game.opening_plies = head[0];
    // Sized first so the FEN's characters can be read straight into the string's buffer.
    game.start_fen.assign(head[1], ' ');
    unsigned char count[2];
    if (!GetBytes(in, reinterpret_cast<unsigned char*>(game.start_fen.data()), head[1]) || !GetBytes(in, count, 2)) {
        error = "truncated game header";
        return false;
    }
    const int plies = count[0] | (count[1] << 8);
    game.plies.resize(static_cast<size_t>(plies));
    for (GamePly& p : game.plies) {
        unsigned char w[4];
        if (!GetBytes(in, w, 4)) {
            error = "truncated moves";
            return false;
        }
        p.move = static_cast<uint16_t>(w[0] | (w[1] << 8));
        // Rebuilt as u16 and then reinterpreted as int16, so the bytes 0x9C 0xFF give -100.
        p.score = static_cast<int16_t>(static_cast<uint16_t>(w[2] | (w[3] << 8)));
    }
    unsigned char result;
    // Results above 2 are rejected, so result / 2.0 later stays within 0..1.
    if (!GetBytes(in, &result, 1) || result > 2) {
        error = "missing or bad result";
        return false;
    }
    game.result = result;
    return true;
}

bool ForEachKeptPosition(const GameRecord& game,
                         const std::function<void(const Position&, int score, double result)>& keep,
                         std::string& error) {
    auto pos = std::make_unique<Position>();
    pos->set_fen(game.start_fen);
    if (!PositionIsPlayable(*pos)) {
        error = "unplayable start position " + game.start_fen;
        return false;
    }
    // Counting from the opening plies makes the ply-16 threshold measure from the real start
    // position, not from the start FEN.
    int ply = game.opening_plies;
    for (const GamePly& p : game.plies) {
        const std::string text = PackedMoveText(p.move);
        // An unparsable move gives 0, which is never kept; PlayUciMove then fails on the same text
        // and reports it as illegal.
        const unsigned move = ParseUciMove(text, *pos);
        const bool quiet = move && MoveToPiece(move) == 0 && !IsPromoteMove(move) && !(IsEpMove(move) && !IsCastleMove(move));
        if (ply >= 16 && quiet && !pos->in_check(pos->turn) && !IsMateScore(p.score)) {
            const bool white = pos->turn == WHITECOLOR;
            // The stored score is from the mover's view, so it is negated when Black moves to give
            // White's view. Dividing the result by 2.0 maps 0/1/2 to 0/0.5/1.
            keep(*pos, white ? p.score : -p.score, game.result / 2.0);
        }
        if (!PlayUciMove(*pos, text)) {
            error = "illegal move " + text + " in " + pos->fen();
            return false;
        }
        pos->trim_undo_stack();
        ++ply;
    }
    return true;
}

bool ExtractPositions(const GameRecord& game, std::vector<TrainingPosition>& out, std::string& error) {
    return ForEachKeptPosition(
        game, [&](const Position& pos, int score, double result) { out.push_back({pos.fen(), score, result}); }, error);
}

namespace {
// A game record file, read game by game.
class RecordReader {
public:
    RecordReader() = default;
    ~RecordReader() {
        if (in_) std::fclose(in_);
    }
    RecordReader(const RecordReader&) = delete;
    RecordReader& operator=(const RecordReader&) = delete;

    bool open(const std::string& path, std::string& error) {
        in_ = std::fopen(path.c_str(), "rb");
        if (!in_) {
            error = "cannot read " + path;
            return false;
        }
        if (!ReadGameRecordHeader(in_)) {
            error = path + " is not a game record file";
            return false;
        }
        return true;
    }
    // The next game; false at the end of the file, or with error set.
    bool next(std::string& error) { return ReadGame(in_, game_, error); }
    const GameRecord& game() const { return game_; }

private:
    std::FILE* in_ = nullptr;
    GameRecord game_;
};
}  // namespace

// Returns -1 both when a file cannot be opened and when a record is damaged or illegal. Lines from
// the games before such a failure are already written to the output by then.
long long ConvertGames(const std::string& in_path, const std::string& out_path, std::string& error) {
    RecordReader reader;
    if (!reader.open(in_path, error)) return -1;
    std::FILE* out = std::fopen(out_path.c_str(), "w");
    if (!out) {
        error = "cannot write " + out_path;
        return -1;
    }
    long long written = 0;
    std::vector<TrainingPosition> kept;
    // next returns false with an empty error at a clean end of file, and that is the only case
    // that returns the count.
    while (reader.next(error)) {
        kept.clear();
        if (!ExtractPositions(reader.game(), kept, error)) break;
        for (const TrainingPosition& p : kept) {
            // Results are exactly 0.0, 0.5 or 1.0 here, so matching the two ends is enough.
            const char* result = p.result == 1.0 ? "1.0" : p.result == 0.0 ? "0.0" : "0.5";
            std::fprintf(out, "%s | %d | %s\n", p.fen.c_str(), p.score, result);
        }
        written += static_cast<long long>(kept.size());
    }
    std::fclose(out);
    return error.empty() ? written : -1;
}

// count.positions copies the running total only after a game replays in full. A game that fails
// partway therefore adds neither itself nor the positions it had already kept.
bool CountGames(const std::string& path, RecordCount& count, std::string& error) {
    count = RecordCount{};
    RecordReader reader;
    if (!reader.open(path, error)) return false;
    long long kept = 0;
    auto keep = [&](const Position&, int, double) { ++kept; };
    while (reader.next(error) && ForEachKeptPosition(reader.game(), keep, error)) {
        ++count.games;
        count.positions = kept;
    }
    return error.empty();
}
