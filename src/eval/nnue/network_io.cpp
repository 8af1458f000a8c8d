#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>

#include "eval/nnue/network.h"

namespace nnue {

namespace {

constexpr unsigned char kMagic[4] = {'Z', 'N', 'N', 'U'};
constexpr std::size_t kHeaderSize = 4 + 6 * 4;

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

    std::uint32_t U32() {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value |= std::uint32_t(bytes_[offset_ + i]) << (8 * i);
        offset_ += 4;
        return value;
    }
    std::int32_t I32() { return std::int32_t(U32()); }
    std::int16_t I16() {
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
    reader.Skip(4);
    const std::uint32_t version = reader.U32();
    const std::uint32_t inputs = reader.U32();
    const std::uint32_t hidden = reader.U32();
    const std::int32_t qa = reader.I32();
    const std::int32_t qb = reader.I32();
    const std::int32_t scale = reader.I32();
    if (version != kFormatVersion) {
        error = "network format version " + std::to_string(version) + ", this build reads " +
                std::to_string(kFormatVersion);
        return false;
    }
    if (inputs != kInputs || hidden != kHidden) {
        error = "network layout " + std::to_string(inputs) + "x" + std::to_string(hidden) +
                ", this build expects " + std::to_string(kInputs) + "x" + std::to_string(kHidden);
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
    if (bytes.size() != kFileSize) {
        error = std::string(bytes.size() < kFileSize ? "network file truncated" : "network file has trailing bytes") +
                " (" + std::to_string(bytes.size()) + " bytes, expected " + std::to_string(kFileSize) + ")";
        return false;
    }
    ByteReader checksumReader(bytes.subspan(kFileSize - 4));
    if (checksumReader.U32() != Fnv1a(bytes.first(kFileSize - 4))) {
        error = "network file damaged (checksum mismatch)";
        return false;
    }

    // Decode into a scratch copy so a rejected file leaves the caller's network untouched.
    auto decoded = std::make_unique<Network>();
    // A file whose checksum holds can still carry values no trainer wrote; past these ranges
    // the accumulators could wrap, so such a file is refused here rather than misjudged later.
    auto firstLayerValue = [&](std::int16_t& value, const char* what) {
        value = reader.I16();
        if (value <= kMaxFeatureWeight && value >= -kMaxFeatureWeight) return true;
        error = std::string("network ") + what + " " + std::to_string(value) + " beyond +-" +
                std::to_string(kMaxFeatureWeight);
        return false;
    };
    for (auto& weight : decoded->featureWeights)
        if (!firstLayerValue(weight, "feature weight")) return false;
    for (auto& bias : decoded->featureBiases)
        if (!firstLayerValue(bias, "feature bias")) return false;
    for (auto& weight : decoded->outputWeights) {
        weight = reader.I16();
        if (weight > kMaxOutputWeight || weight < -kMaxOutputWeight) {
            error = "network output weight " + std::to_string(weight) + " beyond +-" +
                    std::to_string(kMaxOutputWeight);
            return false;
        }
    }
    decoded->outputBias = reader.I32();
    decoded->scale = scale;
    network = *decoded;
    return true;
}

bool ReadNetworkFile(const std::string& path, Network& network, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot open network file " + path;
        return false;
    }
    // One byte past the expected size is enough to tell a longer file, however long it is.
    std::vector<unsigned char> bytes(kFileSize + 1);
    file.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    bytes.resize(std::size_t(file.gcount()));
    if (file.bad()) {
        error = "cannot read network file " + path;
        return false;
    }
    if (!ReadNetwork(bytes, network, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

std::vector<unsigned char> WriteNetwork(const Network& network) {
    ByteWriter writer;
    writer.bytes.reserve(kFileSize);
    writer.bytes.insert(writer.bytes.end(), std::begin(kMagic), std::end(kMagic));
    writer.U32(kFormatVersion);
    writer.U32(kInputs);
    writer.U32(kHidden);
    writer.I32(kQA);
    writer.I32(kQB);
    writer.I32(network.scale);
    for (auto weight : network.featureWeights) writer.I16(weight);
    for (auto bias : network.featureBiases) writer.I16(bias);
    for (auto weight : network.outputWeights) writer.I16(weight);
    writer.I32(network.outputBias);
    writer.U32(Fnv1a(writer.bytes));
    return std::move(writer.bytes);
}

bool WriteNetworkFile(const std::string& path, const Network& network, std::string& error) {
    const std::vector<unsigned char> bytes = WriteNetwork(network);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    file.close();
    if (!file) {
        error = "cannot write network file " + path;
        return false;
    }
    return true;
}

}  // namespace nnue
