// The scratchpad's payload as the store finds it inside a sealed file it has opened: JSON that an
// older or newer build, or a hand-edited file, may have written. Whatever reads without failing
// must write back to JSON that reads back equal, and writing that again gives the same bytes, so
// saving a document read from any file never changes it.
#include "FuzzSupport.h"

#include "ScratchpadFeature/ScratchpadStore.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::silenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto blocks = ScratchSeal::decodePayload(FuzzSupport::bytes(data, size));
    if (!blocks)
        return 0;
    const QByteArray encoded = ScratchSeal::encodePayload(*blocks);
    const auto again = ScratchSeal::decodePayload(encoded);
    FUZZ_CHECK(again);
    FUZZ_CHECK(*again == *blocks);
    FUZZ_CHECK(ScratchSeal::encodePayload(*again) == encoded);
    return 0;
}
