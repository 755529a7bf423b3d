// The stored JSON forms of the dictation values, read from text another process or an old
// build wrote. Whatever reads without failing must write back and read back equal.
#include "FuzzSupport.h"

#include "Domain/DictationJson.h"

namespace {

template<typename T>
void roundTrip(const QByteArray &input)
{
    const auto decoded = fromJsonBytes<T>(input);
    if (!decoded) {
        FUZZ_CHECK(!decoded.error().message().isEmpty());
        return;
    }
    const auto encoded = toJsonBytes(decoded.value());
    FUZZ_CHECK(encoded.ok());
    const auto again = fromJsonBytes<T>(encoded.value());
    FUZZ_CHECK(again.ok());
    FUZZ_CHECK(again.value() == decoded.value());
}

}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::silenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = FuzzSupport::bytes(data, size);
    roundTrip<Hotkey>(input);
    roundTrip<DictationWord>(input);
    roundTrip<DictationEntry>(input);
    roundTrip<DictationModelState>(input);
    roundTrip<QList<Hotkey>>(input);
    roundTrip<QList<DictationWord>>(input);
    roundTrip<QList<DictationEntry>>(input);
    roundTrip<QList<DictationModelState>>(input);
    return 0;
}
