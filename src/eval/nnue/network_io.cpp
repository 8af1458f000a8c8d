/*
 * Converts networks to and from the little-endian byte format described in the header. ReadNetwork
 * checks header length, magic, version, layout, quantisation, scale, exact file size and the
 * trailing FNV-1a checksum before it decodes anything. It then range-checks each 16-bit weight
 * while filling a heap-allocated scratch Network, which is copied into the caller's only on
 * success. ByteReader does no bounds checks of its own, so its reads rely on those size checks
 * having passed first. WriteNetwork always emits version 2 and appends the checksum of everything
 * before it, and the file helpers wrap both directions with stream I/O and error text.
 */
#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>

#include "eval/nnue/network.h"

namespace nnue {

namespace {

constexpr unsigned char kMagic[4] = {'Z', 'N', 'N', 'U'};
// Version 1's header; version 2's has one field more.
constexpr std::size_t kHeaderSize = 4 + 6 * 4;

// 32-bit FNV-1a: each byte is XORed in and then multiplied, with the product wrapping modulo 2^32.
std::uint32_t Fnv1a(std::span<const unsigned char> bytes) {
    std::uint32_t hash = 2166136261u;
    for (unsigned char byte : bytes) {
        hash ^= byte;
        hash *= 16777619u;
    }
    return hash;
}

class ByteReader {
public:
    explicit ByteReader(std::span<const unsigned char> bytes) : bytes_(bytes) {}

    // Least significant byte first: the bytes 01 00 00 00 read as 1.
    std::uint32_t U32() {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value |= std::uint32_t(bytes_[offset_ + i]) << (8 * i);
        offset_ += 4;
        return value;
    }
    std::int32_t I32() { return std::int32_t(U32()); }
    std::int16_t I16() {
        // The two bytes are joined unsigned and then reinterpreted, so FF FF reads as -1.
        const auto value = std::uint16_t(bytes_[offset_] | (bytes_[offset_ + 1] << 8));
        offset_ += 2;
        return std::int16_t(value);
    }
    void Skip(std::size_t count) { offset_ += count; }

private:
    std::span<const unsigned char> bytes_;
    std::size_t offset_ = 0;
};

class ByteWriter {
public:
    // Writes least significant byte first, the order ByteReader reads.
    void U32(std::uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes.push_back((unsigned char)(value >> (8 * i)));
    }
    void I32(std::int32_t value) { U32(std::uint32_t(value)); }
    void I16(std::int16_t value) {
        const auto raw = std::uint16_t(value);
        bytes.push_back((unsigned char)(raw & 0xFF));
        bytes.push_back((unsigned char)(raw >> 8));
    }

    std::vector<unsigned char> bytes;
};

}  // namespace

bool ReadNetwork(std::span<const unsigned char> bytes, Network& network, std::string& error) {
    if (bytes.size() < kHeaderSize) {
        error = "network file too short for a header (" + std::to_string(bytes.size()) + " bytes)";
        return false;
    }
    if (!std::equal(std::begin(kMagic), std::end(kMagic), bytes.begin())) {
        error = "not a network file (wrong magic)";
        return false;
    }
    ByteReader reader(bytes);
    // The magic was already compared, so reading starts at the version.
    reader.Skip(4);
    const std::uint32_t version = reader.U32();
    if (version != 1 && version != kFormatVersion) {
        error = "network format version " + std::to_string(version) + ", this build reads 1 and " +
                std::to_string(kFormatVersion);
        return false;
    }
    // A version 2 header is four bytes longer, and those bytes must exist before the bucket count
    // is read from them.
    if (version > 1 && bytes.size() < kHeaderSize + 4) {
        error = "network file too short for a header (" + std::to_string(bytes.size()) + " bytes)";
        return false;
    }
    const std::uint32_t inputs = reader.U32();
    const std::uint32_t hidden = reader.U32();
    // The first format had one output and no field for the buckets.
    const std::uint32_t buckets = version == 1 ? 1 : reader.U32();
    const std::int32_t qa = reader.I32();
    const std::int32_t qb = reader.I32();
    const std::int32_t scale = reader.I32();
    // The wide layout exists only from version 2; a version 1 file must have kHidden.
    const bool knownHidden = hidden == std::uint32_t(kHidden) || (version > 1 && hidden == std::uint32_t(kWideHidden));
    // The fields are unsigned, so a negative count stored in the file shows up as a huge value and
    // fails the range test.
    if (inputs != kInputs || !knownHidden || buckets < 1 || buckets > std::uint32_t(kMaxBuckets)) {
        error = "network layout " + std::to_string(inputs) + "x" + std::to_string(hidden) + " with " +
                std::to_string(buckets) + " output buckets, this build reads " + std::to_string(kInputs) + "x" +
                std::to_string(kHidden) + " or x" + std::to_string(kWideHidden) + " with 1 to " +
                std::to_string(kMaxBuckets);
        return false;
    }
    if (qa != kQA || qb != kQB) {
        error = "network quantised with QA=" + std::to_string(qa) + " QB=" + std::to_string(qb) +
                ", this build expects QA=" + std::to_string(kQA) + " QB=" + std::to_string(kQB);
        return false;
    }
    if (scale <= 0) {
        error = "network scale " + std::to_string(scale) + " is not positive";
        return false;
    }
    // Version 1 is version 2's layout less the buckets field.
    const std::size_t size = FileSize(int(hidden), int(buckets)) - (version == 1 ? 4 : 0);
    // With hidden 128 and one bucket, a version 2 file must be exactly 197416 bytes and a version
    // 1 file 197412.
    if (bytes.size() != size) {
        error = std::string(bytes.size() < size ? "network file truncated" : "network file has trailing bytes") +
                " (" + std::to_string(bytes.size()) + " bytes, expected " + std::to_string(size) + ")";
        return false;
    }
    // The last four bytes hold the checksum of every byte before them; the main reader still
    // stands at the end of the header, where the weights begin.
    ByteReader checksumReader(bytes.subspan(size - 4));
    if (checksumReader.U32() != Fnv1a(bytes.first(size - 4))) {
        error = "network file damaged (checksum mismatch)";
        return false;
    }

    // Decode into a scratch copy so a rejected file leaves the caller's network untouched.
    auto decoded = std::make_unique<Network>();
    decoded->hidden = int(hidden);
    decoded->buckets = int(buckets);
    // Entries past the sizes this file uses stay zero rather than uninitialised.
    decoded->featureWeights.fill(0);
    decoded->featureBiases.fill(0);
    decoded->outputWeights.fill(0);
    decoded->outputBiases.fill(0);
    // A file whose checksum holds can still carry values no trainer wrote; past these ranges
    // the accumulators could wrap, so such a file is refused here rather than misjudged later.
    auto value = [&](std::int16_t& target, int limit, const char* what) {
        target = reader.I16();
        if (target <= limit && target >= -limit) return true;
        error = std::string("network ") + what + " " + std::to_string(target) + " beyond +-" + std::to_string(limit);
        return false;
    };
    for (std::size_t i = 0; i < std::size_t(kInputs) * hidden; ++i)
        if (!value(decoded->featureWeights[i], kMaxFeatureWeight, "feature weight")) return false;
    for (std::size_t i = 0; i < hidden; ++i)
        if (!value(decoded->featureBiases[i], kMaxFeatureWeight, "feature bias")) return false;
    for (std::size_t i = 0; i < 2 * std::size_t(hidden) * buckets; ++i)
        if (!value(decoded->outputWeights[i], kMaxOutputWeight, "output weight")) return false;
    // Output biases are 32-bit and get no range check.
    for (std::size_t b = 0; b < buckets; ++b) decoded->outputBiases[b] = reader.I32();
    decoded->scale = scale;
    // The only write to the caller's network, reached only after every check above has passed.
    network = *decoded;
    return true;
}

bool ReadNetworkFile(const std::string& path, Network& network, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot open network file " + path;
        return false;
    }
    // One byte past the largest size is enough to tell a longer file, however long it is.
    std::vector<unsigned char> bytes(kMaxFileSize + 1);
    // A file shorter than the buffer stops the read early and sets the fail bit but not the bad
    // bit, so only a true read error is reported here; gcount gives the bytes that arrived, and
    // ReadNetwork judges their length.
    file.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    bytes.resize(std::size_t(file.gcount()));
    if (file.bad()) {
        error = "cannot read network file " + path;
        return false;
    }
    if (!ReadNetwork(bytes, network, error)) {
        // The reason from ReadNetwork is kept and prefixed with the path.
        error = path + ": " + error;
        return false;
    }
    return true;
}

std::vector<unsigned char> WriteNetwork(const Network& network) {
    ByteWriter writer;
    writer.bytes.reserve(FileSize(network.hidden, network.buckets));
    writer.bytes.insert(writer.bytes.end(), std::begin(kMagic), std::end(kMagic));
    // Always version 2 with a bucket count, so a version 1 network read and written again comes
    // out as version 2.
    writer.U32(kFormatVersion);
    writer.U32(kInputs);
    writer.U32(std::uint32_t(network.hidden));
    writer.U32(std::uint32_t(network.buckets));
    // The build's quantisation constants are written, not values held by the network.
    writer.I32(kQA);
    writer.I32(kQB);
    writer.I32(network.scale);
    const std::size_t hidden = std::size_t(network.hidden), buckets = std::size_t(network.buckets);
    for (std::size_t i = 0; i < std::size_t(kInputs) * hidden; ++i) writer.I16(network.featureWeights[i]);
    for (std::size_t i = 0; i < hidden; ++i) writer.I16(network.featureBiases[i]);
    for (std::size_t i = 0; i < 2 * hidden * buckets; ++i) writer.I16(network.outputWeights[i]);
    for (std::size_t b = 0; b < buckets; ++b) writer.I32(network.outputBiases[b]);
    // Checksums every byte written so far, the same range ReadNetwork hashes.
    writer.U32(Fnv1a(writer.bytes));
    return std::move(writer.bytes);
}

bool WriteNetworkFile(const std::string& path, const Network& network, std::string& error) {
    const std::vector<unsigned char> bytes = WriteNetwork(network);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    file.close();
    // Checked after close, so a failed open, write or flush all end here.
    if (!file) {
        error = "cannot write network file " + path;
        return false;
    }
    return true;
}

}  // namespace nnue
