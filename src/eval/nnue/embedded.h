// The default network, compiled into the binary so the engine needs no file at run time.
#pragma once

#include <span>
#include <string>

#include "eval/nnue/network.h"

namespace nnue {

// The bytes of default.nnue as they were when the binary was built.
std::span<const unsigned char> EmbeddedNetworkBytes();

// Reads the embedded network; false with a reason in error if the build embedded a bad file.
bool ReadEmbeddedNetwork(Network& network, std::string& error);

}  // namespace nnue
