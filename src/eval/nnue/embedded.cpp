#include "eval/nnue/embedded.h"

#ifndef ZEM_NNUE_DEFAULT_FILE
#error "ZEM_NNUE_DEFAULT_FILE must name the network to embed; embed.cmake sets it"
#endif

// The assembler pulls the file in directly, which keeps a 200 KB array out of the compiler.
// OBJECT_DEPENDS in embed.cmake rebuilds this object when the file changes. The labels are
// global but hidden, so link-time optimisation may move the references into another unit.
asm(".pushsection .rodata\n"
    ".balign 64\n"
    ".globl zemNnueDefaultBegin\n"
    ".hidden zemNnueDefaultBegin\n"
    ".globl zemNnueDefaultEnd\n"
    ".hidden zemNnueDefaultEnd\n"
    "zemNnueDefaultBegin:\n"
    ".incbin \"" ZEM_NNUE_DEFAULT_FILE "\"\n"
    "zemNnueDefaultEnd:\n"
    ".popsection\n");

extern "C" const unsigned char zemNnueDefaultBegin[];
extern "C" const unsigned char zemNnueDefaultEnd[];

namespace nnue {

std::span<const unsigned char> EmbeddedNetworkBytes() {
    return {zemNnueDefaultBegin, zemNnueDefaultEnd};
}

bool ReadEmbeddedNetwork(Network& network, std::string& error) {
    return ReadNetwork(EmbeddedNetworkBytes(), network, error);
}

}  // namespace nnue
