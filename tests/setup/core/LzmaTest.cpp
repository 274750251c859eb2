#include "Lzma.h"
#include "ORV.SysUtils.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace ORV;

namespace {

std::vector<uint8_t> SampleData() {
    std::vector<uint8_t> data = TestSupport::Bytes("[System]\r\nLanguage=English\r\n");
    const auto noise = TestSupport::RandomBytes(150000, 11);
    for (int i = 0; i < 2000; ++i) data.insert(data.end(), data.begin(), data.begin() + 20);
    data.insert(data.end(), noise.begin(), noise.end());
    return data;
}


std::vector<uint8_t> Compress(const std::vector<uint8_t>& data, int level, const Lzma::TPreprocessor& pre = {}) {
    TMemoryStream source = TestSupport::MemoryStreamOf(data), dest;
    Lzma::LzmaCompress(source, dest, level, pre);
    return std::vector<uint8_t>(dest.Memory(), dest.Memory() + dest.Size());
}

std::vector<uint8_t> Decompress(const std::vector<uint8_t>& stream, int64_t expected,
                                const Lzma::TPreprocessor& pre = {}) {
    TMemoryStream source = TestSupport::MemoryStreamOf(stream), dest;
    Lzma::LzmaDecompress(source, dest, pre, expected);
    return std::vector<uint8_t>(dest.Memory(), dest.Memory() + dest.Size());
}

// Accepts at most Limit bytes in all, then reports short writes.
class TShortStream : public TMemoryStream {
public:
    explicit TShortStream(size_t limit) : FLimit(limit) {}
    size_t Write(const void* buffer, size_t count) override {
        const size_t accepted = std::min(count, FLimit);
        FLimit -= accepted;
        return TMemoryStream::Write(buffer, accepted);
    }

private:
    size_t FLimit;
};

std::u16string LzmaErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EInvalidOperation& e) {
        return e.Message();
    }
    return u"no error";
}

} // namespace

TEST(Lzma, PropertiesFollowTheLevelDefaults) {
    const struct {
        int Level;
        std::vector<uint8_t> Props;
    } cases[] = {
        {0, {0x5D, 0x00, 0x40, 0x00, 0x00}},  // 16 KiB
        {4, {0x5D, 0x00, 0x00, 0x40, 0x00}},  // 4 MiB, the uninstaller's data package
        {5, {0x5D, 0x00, 0x00, 0x00, 0x01}},  // 16 MiB
        {6, {0x5D, 0x00, 0x00, 0x00, 0x02}},  // 32 MiB
        {9, {0x5D, 0x00, 0x00, 0x00, 0x04}},  // 64 MiB
    };
    const std::vector<uint8_t> data = TestSupport::Bytes("a small file");
    for (const auto& c : cases) {
        const auto stream = Compress(data, c.Level);
        EXPECT_EQ(std::vector<uint8_t>(stream.begin(), stream.begin() + 5), c.Props) << "level " << c.Level;
    }
}

TEST(Lzma, RoundTripsAtEveryLevelWithoutEndMarker) {
    const auto data = SampleData();
    for (int level = 0; level <= 9; level += 3) {
        const auto stream = Compress(data, level);
        EXPECT_EQ(Decompress(stream, static_cast<int64_t>(data.size())), data) << "level " << level;
        // Without an end marker, asking for fewer bytes just stops early.
        EXPECT_EQ(Decompress(stream, 100), std::vector<uint8_t>(data.begin(), data.begin() + 100));
    }
    EXPECT_TRUE(Decompress(Compress({}, 5), 0).empty());
}

TEST(Lzma, TheSameInputGivesTheSameBytesEveryTime) {
    // Level 5 and above run the match finder on a thread of its own where the codec has threads.
    auto data = SampleData();
    const auto more = TestSupport::RandomBytes(1 << 20, 4);
    for (int i = 0; i < 4; ++i) data.insert(data.end(), more.begin(), more.begin() + (1 << 18) * (i + 1));
    for (const int level : {4, 5, 9}) {
        const auto first = Compress(data, level);
        EXPECT_EQ(Compress(data, level), first) << "level " << level;
        EXPECT_EQ(Decompress(first, static_cast<int64_t>(data.size())), data) << "level " << level;
    }
}

TEST(Lzma, PreprocessorSeesEveryCompressedByteIncludingTheProperties) {
    const auto data = SampleData();
    const auto invert = [](uint8_t* buffer, size_t count) {
        for (size_t i = 0; i < count; ++i) buffer[i] ^= 0xFF;
    };
    const auto plain = Compress(data, 4);
    auto inverted = Compress(data, 4, invert);
    ASSERT_EQ(plain.size(), inverted.size());
    for (auto& b : inverted) b ^= 0xFF;
    EXPECT_EQ(plain, inverted);
    for (auto& b : inverted) b ^= 0xFF;
    EXPECT_EQ(Decompress(inverted, static_cast<int64_t>(data.size()), invert), data);
}

TEST(Lzma, DataErrorsAndEarlyEndsReturnWhatWasDecoded) {
    const auto data = SampleData();
    auto stream = Compress(data, 5);
    const auto truncated = std::vector<uint8_t>(stream.begin(), stream.begin() + stream.size() / 2);
    const auto partial = Decompress(truncated, static_cast<int64_t>(data.size()));
    EXPECT_LT(partial.size(), data.size());
    EXPECT_TRUE(Decompress({0x5D, 0x00}, 10).empty());  // ends inside the properties

    auto trailing = stream;
    trailing.insert(trailing.end(), 1000, 0xAB);
    EXPECT_EQ(Decompress(trailing, static_cast<int64_t>(data.size())), data);
}

TEST(Lzma, CodecFailuresRaiseLzmaError) {
    // Properties byte 225 is beyond (pb * 5 + lp) * 9 + lc for every valid pb, lp, lc.
    EXPECT_EQ(LzmaErrorOf([] { Decompress({225, 0, 0, 1, 0, 0, 0}, 10); }), u"LZMA Error (4)");

    const auto data = SampleData();
    const auto stream = Compress(data, 5);
    EXPECT_EQ(LzmaErrorOf([&] {
                  TMemoryStream source = TestSupport::MemoryStreamOf(stream);
                  TShortStream dest(1000);
                  Lzma::LzmaDecompress(source, dest, {}, static_cast<int64_t>(data.size()));
              }),
              u"LZMA Error (9)");
    EXPECT_EQ(LzmaErrorOf([&] {
                  TMemoryStream source = TestSupport::MemoryStreamOf(data);
                  TShortStream dest(100);
                  Lzma::LzmaCompress(source, dest, 5, {});
              }),
              u"LZMA Error (9)");
}

TEST(Lzma, DeclaredDictionaryIsNotTrustedForAllocation) {
    // A stream that claims a 4 GiB dictionary still decodes a small output, and the decoder
    // asks for no more than its tables and a dictionary of the output's size, whichever way
    // it decodes. The allocator refuses anything larger, so a lost cap shows as an error here
    // instead of as memory that a 64-bit machine would grant lazily.
    const auto data = SampleData();
    auto stream = Compress(data, 5);
    for (int k = 1; k <= 4; ++k) stream[k] = 0xFF;
    const size_t tables = 64 * 1024;  // lc 3, lp 0: about 31 KB of probabilities

    TestSupport::TCountingAllocator allocator(data.size() + tables);
    TMemoryStream source = TestSupport::MemoryStreamOf(stream), dest;
    Lzma::LzmaDecompress(source, dest, {}, static_cast<int64_t>(data.size()), allocator);
    EXPECT_EQ(std::vector<uint8_t>(dest.Memory(), dest.Memory() + dest.Size()), data);
    EXPECT_LE(allocator.Largest(), data.size() + tables);

    TestSupport::TCountingAllocator bodyAllocator(data.size() + tables);
    TMemoryStream body(bodyAllocator);
    source.SetPosition(0);
    Lzma::LzmaDecompressInto(source, body, {}, static_cast<uint32_t>(data.size()), static_cast<uint32_t>(data.size()),
                             {});
    EXPECT_EQ(std::vector<uint8_t>(body.Memory(), body.Memory() + body.Size()), data);
    EXPECT_LE(bodyAllocator.Peak(), data.size() + tables);  // the body is the dictionary
}

TEST(Lzma, DecodingIntoMemoryGrowsPastItsReservationAndShowsEveryByteOnce) {
    auto data = SampleData();
    data.insert(data.end(), 3 << 20, 0);  // compresses to almost nothing
    const auto stream = Compress(data, 5);
    for (const uint32_t reserve : {0u, 1000u, uint32_t(data.size())}) {
        TestSupport::TCountingAllocator allocator;
        TMemoryStream source = TestSupport::MemoryStreamOf(stream), dest(allocator);
        std::vector<uint8_t> seen;
        Lzma::LzmaDecompressInto(source, dest, {}, static_cast<uint32_t>(data.size()), reserve,
                                 [&](const uint8_t* p, size_t n) { seen.insert(seen.end(), p, p + n); });
        EXPECT_EQ(std::vector<uint8_t>(dest.Memory(), dest.Memory() + dest.Size()), data) << reserve;
        EXPECT_EQ(seen, data) << reserve;
        EXPECT_LE(allocator.Peak(), data.size() + 64 * 1024) << reserve;
    }
}

TEST(Lzma, StreamExceptionsPassThrough) {
    class TFailingStream : public TMemoryStream {
    public:
        size_t Read(void*, size_t) override { throw EReadError(); }
    };
    TFailingStream source;
    TMemoryStream dest;
    EXPECT_THROW(Lzma::LzmaCompress(source, dest, 5, {}), EReadError);
    EXPECT_THROW(Lzma::LzmaDecompress(source, dest, {}, 10), EReadError);
}
