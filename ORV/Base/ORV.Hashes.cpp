/*
 * Computes a CRC-32 over the polynomial 0x04C11DB7, with the register shifted most significant bit
 * first, sixteen bytes at a time through tables built at compile time. Update carries the register
 * from call to call, so data may be hashed in pieces, and CalcStream hashes everything from a
 * stream's position to its end.
 */
#include "ORV.Hashes.h"

#include "ORV.Classes.Streams.h"

#include <array>
#include <memory>

namespace ORV {

namespace {

constexpr uint32_t kPolynomial = 0x04C11DB7;

// Slicing-by-16 tables for the MSB-first register: Tables[k][b] is the register contribution
// of byte b followed by k zero bytes. Sixteen bytes a step keep the table lookups independent
// of each other, so the processor runs them side by side.
constexpr int kSlices = 16;

struct TCrcTables {
    std::array<std::array<uint32_t, 256>, kSlices> T{};
    constexpr TCrcTables() {
        for (uint32_t b = 0; b < 256; ++b) {
            // Example: byte 1 starts as 0x01000000 and reaches bit 31 after seven shifts; the
            // eighth shift then folds in the polynomial, so T[0][1] is 0x04C11DB7.
            uint32_t r = b << 24;
            for (int bit = 0; bit < 8; ++bit) r = (r & 0x80000000u) ? (r << 1) ^ kPolynomial : r << 1;
            T[0][b] = r;
        }
        for (int k = 1; k < kSlices; ++k)
            for (uint32_t b = 0; b < 256; ++b) T[k][b] = (T[k - 1][b] << 8) ^ T[0][T[k - 1][b] >> 24];
    }
};

constexpr TCrcTables kTables;

} // namespace

uint32_t TORVHashCRC32::Update(uint32_t crc, const void* data, size_t length) {
    const auto* p = static_cast<const uint8_t*>(data);
    const auto& T = kTables.T;
    while (length >= kSlices) {
        // The register lines up with the first four bytes, which have 15 down to 12 bytes after
        // them in the block; the remaining bytes index T[11] down to T[0].
        const uint32_t a = crc ^ (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
        crc = T[15][a >> 24] ^ T[14][(a >> 16) & 0xFF] ^ T[13][(a >> 8) & 0xFF] ^ T[12][a & 0xFF] ^
              T[11][p[4]] ^ T[10][p[5]] ^ T[9][p[6]] ^ T[8][p[7]] ^ T[7][p[8]] ^ T[6][p[9]] ^ T[5][p[10]] ^
              T[4][p[11]] ^ T[3][p[12]] ^ T[2][p[13]] ^ T[1][p[14]] ^ T[0][p[15]];
        p += kSlices;
        length -= kSlices;
    }
    while (length--) crc = T[0][(crc >> 24) ^ *p++] ^ (crc << 8);
    return crc;
}

uint32_t TORVHashCRC32::CalcStream(TStream& stream) {
    if (auto* memory = dynamic_cast<TMemoryStream*>(&stream)) {
        const int64_t position = memory->Position();
        const int64_t size = memory->Size();
        // An empty remainder gives 0, the register's starting value.
        if (position >= size) return 0;
        // The position moves to the end as a read would, and the bytes are then hashed in place
        // without copying.
        memory->Seek(0, soEnd);
        return Calc(memory->Memory() + position, static_cast<size_t>(size - position));
    }
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[TStream::kCopyBufferSize]);
    uint32_t crc = 0;
    for (;;) {
        const size_t got = stream.Read(buffer.get(), TStream::kCopyBufferSize);
        if (got == 0) return crc;
        crc = Update(crc, buffer.get(), got);
    }
}

} // namespace ORV
