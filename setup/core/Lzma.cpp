#include "Lzma.h"

#include "ORV.Strings.h"
#include "ORV.SysUtils.h"

extern "C" {
#include <LzmaDec.h>
#include <LzmaEnc.h>
}

#include <algorithm>
#include <exception>
#include <memory>
#include <type_traits>

namespace Lzma {

namespace {

constexpr size_t kBufferSize = 64 * 1024;
// How much the decoder writes into a caller's memory between two looks of the observer: small
// enough that the observer finds it in the cache.
constexpr size_t kWindowSize = 256 * 1024;
constexpr int kPropsSize = LZMA_PROPS_SIZE;
// The decoder's smallest dictionary.
constexpr uint64_t kMinDictionary = 1 << 12;

// The codec's allocator interface over one of ours.
struct TCodecAllocator {
    ISzAlloc Vt;
    ORV::TAllocator* Allocator;

    explicit TCodecAllocator(ORV::TAllocator& allocator) : Vt{Alloc, Free}, Allocator(&allocator) {}

    static void* Alloc(ISzAllocPtr p, size_t size) {
        return size ? reinterpret_cast<const TCodecAllocator*>(p)->Allocator->Allocate(size) : nullptr;
    }
    static void Free(ISzAllocPtr p, void* address) { reinterpret_cast<const TCodecAllocator*>(p)->Allocator->Free(address); }
};

[[noreturn]] void RaiseLzmaError(SRes result) {
    throw ORV::EInvalidOperation(ORV::Format(u"LZMA Error (%d)", {static_cast<int>(result)}));
}

// The C codec must never see a C++ exception: the callbacks park it here and report a
// failure, and the wrapper rethrows it once the codec has returned.
struct TCallbackContext {
    TLZMAStreams* Streams;
    std::exception_ptr Failure;
};

struct TInStream {
    ISeqInStream Vt;
    TCallbackContext* Context;
};

struct TOutStream {
    ISeqOutStream Vt;
    TCallbackContext* Context;
};

// Reads up to *Size bytes, accepting fewer; 0 bytes means the end of the source.
SRes ReadCallback(ISeqInStreamPtr p, void* buffer, size_t* size) {
    auto* context = reinterpret_cast<const TInStream*>(p)->Context;
    try {
        const size_t got = context->Streams->SourceStream->Read(buffer, *size);
        if (got && context->Streams->SourcePreprocessor)
            context->Streams->SourcePreprocessor(static_cast<uint8_t*>(buffer), got);
        *size = got;
        return SZ_OK;
    } catch (...) {
        context->Failure = std::current_exception();
        *size = 0;
        return SZ_ERROR_READ;
    }
}

// The codec passes a buffer it no longer needs, so the preprocessor may change it in place.
size_t WriteCallback(ISeqOutStreamPtr p, const void* buffer, size_t size) {
    auto* context = reinterpret_cast<const TOutStream*>(p)->Context;
    try {
        auto* bytes = static_cast<uint8_t*>(const_cast<void*>(buffer));
        if (size && context->Streams->DestPreprocessor) context->Streams->DestPreprocessor(bytes, size);
        return context->Streams->DestStream->Write(bytes, size);
    } catch (...) {
        context->Failure = std::current_exception();
        return 0;
    }
}

void CheckResult(SRes result, const TCallbackContext& context) {
    if (context.Failure) std::rethrow_exception(context.Failure);
    if (result != SZ_OK) RaiseLzmaError(result);
}

// The properties of Level, set one by one rather than left to the codec's defaults, which have
// changed between its versions: levels up to 5 take a dictionary of 2^(2 * level + 14) bytes, 6
// takes 32 MiB and 7 to 9 take 64 MiB, and both match finders hash 4 bytes. Everything else is
// the codec's default for the level: lc 3, lp 0, pb 2, the fast mode with hash chains below
// level 5, fast bytes 32 below level 7 and 64 from 7. The binary-tree match finder runs on a
// second thread where the codec is built with threads; the bytes are the same.
CLzmaEncProps EncoderProperties(int level) {
    CLzmaEncProps props;
    LzmaEncProps_Init(&props);
    props.level = level;
    if (level >= 0 && level <= 9)
        props.dictSize = level <= 5 ? UInt32(1) << (2 * level + 14) : level == 6 ? UInt32(1) << 25 : UInt32(1) << 26;
    props.numHashBytes = 4;
    props.writeEndMark = 0;
    return props;
}

struct TEncoderDeleter {
    const ISzAlloc* Alloc;
    void operator()(CLzmaEncHandle encoder) const { LzmaEnc_Destroy(encoder, Alloc, Alloc); }
};

// Reads the five properties bytes; false when the source ends inside them.
bool ReadProperties(TInStream& in, const TCallbackContext& context, Byte (&props)[kPropsSize]) {
    size_t propsRead = 0;
    while (propsRead < kPropsSize) {
        size_t size = kPropsSize - propsRead;
        const SRes result = ReadCallback(&in.Vt, props + propsRead, &size);
        CheckResult(result, context);
        if (size == 0) return false;
        propsRead += size;
    }
    return true;
}

// The decoder's probability tables, freed with the object.
class TDecoder {
public:
    TDecoder(const Byte (&props)[kPropsSize], ORV::TAllocator& allocator) : FAlloc(allocator) {
        LzmaDec_Construct(&State);
        const SRes result = LzmaDec_AllocateProbs(&State, props, kPropsSize, &FAlloc.Vt);
        if (result != SZ_OK) RaiseLzmaError(result);
        LzmaDec_Init(&State);
    }
    ~TDecoder() { LzmaDec_FreeProbs(&State, &FAlloc.Vt); }
    TDecoder(const TDecoder&) = delete;
    TDecoder& operator=(const TDecoder&) = delete;

    CLzmaDec State;

private:
    TCodecAllocator FAlloc;
};

} // namespace

void LzmaCompress(ORV::TStream& source, ORV::TStream& dest, int level, const TPreprocessor& destPreprocessor) {
    TLZMAStreams streams{destPreprocessor, &dest, nullptr, &source};
    TCallbackContext context{&streams, nullptr};
    TInStream in{{ReadCallback}, &context};
    TOutStream out{{WriteCallback}, &context};
    TCodecAllocator alloc(ORV::TAllocator::Heap());

    std::unique_ptr<std::remove_pointer_t<CLzmaEncHandle>, TEncoderDeleter> encoder(LzmaEnc_Create(&alloc.Vt), TEncoderDeleter{&alloc.Vt});
    if (!encoder) RaiseLzmaError(SZ_ERROR_MEM);

    const CLzmaEncProps props = EncoderProperties(level);
    SRes result = LzmaEnc_SetProps(encoder.get(), &props);
    if (result != SZ_OK) RaiseLzmaError(result);

    Byte header[kPropsSize];
    SizeT headerSize = kPropsSize;
    result = LzmaEnc_WriteProperties(encoder.get(), header, &headerSize);
    if (result != SZ_OK) RaiseLzmaError(result);
    if (WriteCallback(&out.Vt, header, headerSize) != headerSize) {
        CheckResult(SZ_ERROR_WRITE, context);
    }

    result = LzmaEnc_Encode(encoder.get(), &out.Vt, &in.Vt, nullptr, &alloc.Vt, &alloc.Vt);
    CheckResult(result, context);
}

void LzmaDecompress(ORV::TStream& source, ORV::TStream& dest, const TPreprocessor& sourcePreprocessor,
                    int64_t expectedSize, ORV::TAllocator& allocator) {
    TLZMAStreams streams{nullptr, &dest, sourcePreprocessor, &source};
    TCallbackContext context{&streams, nullptr};
    TInStream in{{ReadCallback}, &context};
    TOutStream out{{WriteCallback}, &context};

    Byte props[kPropsSize];
    if (!ReadProperties(in, context, props)) return;  // a data error

    // A dictionary larger than the whole output is never used, so cap what the properties
    // ask for before anything is allocated.
    const uint64_t declared = uint64_t(props[1]) | uint64_t(props[2]) << 8 | uint64_t(props[3]) << 16 |
                              uint64_t(props[4]) << 24;
    const uint64_t needed = std::max<uint64_t>(kMinDictionary, expectedSize > 0 ? uint64_t(expectedSize) : 0);
    if (declared > needed) {
        const auto capped = static_cast<uint32_t>(needed);
        for (int k = 0; k < 4; ++k) props[1 + k] = static_cast<Byte>(capped >> (8 * k));
    }

    TCodecAllocator alloc(allocator);
    CLzmaDec decoder;
    LzmaDec_Construct(&decoder);
    SRes result = LzmaDec_Allocate(&decoder, props, kPropsSize, &alloc.Vt);
    if (result != SZ_OK) RaiseLzmaError(result);
    struct TGuard {
        CLzmaDec* Decoder;
        const ISzAlloc* Alloc;
        ~TGuard() { LzmaDec_Free(Decoder, Alloc); }
    } guard{&decoder, &alloc.Vt};
    LzmaDec_Init(&decoder);

    std::unique_ptr<Byte[]> input(new Byte[kBufferSize]);
    std::unique_ptr<Byte[]> output(new Byte[kBufferSize]);
    size_t inputPos = 0, inputSize = 0;
    int64_t produced = 0;

    while (produced < expectedSize) {
        if (inputPos == inputSize) {
            inputSize = kBufferSize;
            result = ReadCallback(&in.Vt, input.get(), &inputSize);
            if (result != SZ_OK) break;
            inputPos = 0;
        }
        const int64_t remaining = expectedSize - produced;
        SizeT outSize = static_cast<SizeT>(std::min<int64_t>(remaining, kBufferSize));
        const ELzmaFinishMode finish = remaining <= int64_t(kBufferSize) ? LZMA_FINISH_END : LZMA_FINISH_ANY;
        SizeT inSize = inputSize - inputPos;
        ELzmaStatus status;
        result = LzmaDec_DecodeToBuf(&decoder, output.get(), &outSize, input.get() + inputPos, &inSize, finish,
                                     &status);
        inputPos += inSize;
        produced += static_cast<int64_t>(outSize);
        if (outSize > 0 && WriteCallback(&out.Vt, output.get(), outSize) != outSize) {
            result = SZ_ERROR_WRITE;
            break;
        }
        if (result != SZ_OK) break;
        if (inSize == 0 && outSize == 0) {
            result = SZ_ERROR_DATA;  // the source has ended
            break;
        }
    }

    if (context.Failure) std::rethrow_exception(context.Failure);
    if (result != SZ_OK && result != SZ_ERROR_DATA) RaiseLzmaError(result);
}

void LzmaDecompressInto(ORV::TStream& source, ORV::TMemoryStream& dest, const TPreprocessor& sourcePreprocessor,
                        uint32_t expectedSize, uint32_t reserve, const TOutputObserver& observer) {
    TLZMAStreams streams{nullptr, nullptr, sourcePreprocessor, &source};
    TCallbackContext context{&streams, nullptr};
    TInStream in{{ReadCallback}, &context};

    dest.Clear();
    Byte props[kPropsSize];
    if (!ReadProperties(in, context, props)) return;  // a data error
    TDecoder decoder(props, dest.Allocator());
    CLzmaDec& state = decoder.State;
    if (expectedSize == 0) return;
    dest.SetCapacity(std::clamp<size_t>(reserve, 1, expectedSize));

    std::unique_ptr<Byte[]> input(new Byte[kBufferSize]);
    size_t inputPos = 0, inputSize = 0;
    SRes result = SZ_OK;
    // The decoder never wraps around in Dest's memory, so the memory may move and grow between
    // two calls as long as the decoder is told where it is now.
    state.dic = dest.Memory();
    state.dicBufSize = dest.Capacity();
    state.dicPos = 0;
    while (state.dicPos < expectedSize) {
        if (inputPos == inputSize) {
            inputSize = kBufferSize;
            result = ReadCallback(&in.Vt, input.get(), &inputSize);
            if (result != SZ_OK) break;
            inputPos = 0;
        }
        if (state.dicPos == dest.Capacity()) {
            const size_t doubled = state.dicPos > expectedSize / 2 ? expectedSize : state.dicPos * 2;
            dest.SetCapacity(std::max<size_t>(doubled, state.dicPos + 1));
            state.dic = dest.Memory();
            state.dicBufSize = dest.Capacity();
        }
        const size_t start = state.dicPos;
        const size_t limit = std::min({start + kWindowSize, dest.Capacity(), size_t(expectedSize)});
        SizeT inSize = inputSize - inputPos;
        ELzmaStatus status;
        result = LzmaDec_DecodeToDic(&state, limit, input.get() + inputPos, &inSize,
                                     limit == expectedSize ? LZMA_FINISH_END : LZMA_FINISH_ANY, &status);
        inputPos += inSize;
        const size_t decoded = state.dicPos - start;
        if (decoded && observer) observer(dest.Memory() + start, decoded);
        if (result != SZ_OK) break;
        if (inSize == 0 && decoded == 0) {
            result = SZ_ERROR_DATA;  // the source has ended
            break;
        }
    }
    dest.SetSizeWithinCapacity(state.dicPos);

    if (context.Failure) std::rethrow_exception(context.Failure);
    if (result != SZ_OK && result != SZ_ERROR_DATA) RaiseLzmaError(result);
}

} // namespace Lzma
