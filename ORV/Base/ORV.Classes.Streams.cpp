/*
 * Implements the byte streams declared in the header. TStream builds its generic Size, its
 * exact-count reads and writes and its chunked copying on the four virtuals that each subclass
 * supplies. TMemoryStream keeps its bytes in one block obtained from a TAllocator and tracks size,
 * capacity and position separately, so the position may lie past the end until a write fills the
 * gap with zeros. TFileStream maps the virtuals onto a Platform::TFile and turns its failures into
 * stream exceptions that carry the system's reason. TBufferedFileStream adds a write buffer on top
 * and flushes it before any read, seek or resize, so the file receives bytes in the order they
 * were written.
 */
#include "ORV.Classes.Streams.h"

#include "ORV.Strings.h"
#include "ORV.SysUtils.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace ORV {

// Measures by seeking to the end and back, so a subclass only needs Seek; the position is restored
// because the seek to the end moved it.
int64_t TStream::Size() {
    const int64_t position = Seek(0, soCurrent);
    const int64_t size = Seek(0, soEnd);
    Seek(position, soBeginning);
    return size;
}

void TStream::ReadBuffer(void* buffer, size_t count) {
    // A zero count never calls Read, so an empty request succeeds even at the end; any short
    // count, including 0 at the end, raises.
    if (count != 0 && Read(buffer, count) != count) throw EReadError();
}

void TStream::WriteBuffer(const void* buffer, size_t count) {
    if (count != 0 && Write(buffer, count) != count) throw EWriteError();
}

void TStream::CopyFrom(TStream& source, int64_t count) {
    if (count <= 0) return;
    // The buffer is no larger than the copy needs: copying 100 bytes allocates 100 bytes, not 1
    // MiB.
    const size_t bufferSize = static_cast<size_t>(std::min<int64_t>(count, kCopyBufferSize));
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[bufferSize]);
    while (count > 0) {
        // Example: a count of 2.5 MiB copies chunks of 1 MiB, 1 MiB and 0.5 MiB; if the source
        // ends early, ReadBuffer raises after the earlier chunks are already written.
        const size_t chunk = static_cast<size_t>(std::min<int64_t>(count, bufferSize));
        source.ReadBuffer(buffer.get(), chunk);
        WriteBuffer(buffer.get(), chunk);
        count -= static_cast<int64_t>(chunk);
    }
}

namespace {

class THeapAllocator : public TAllocator {
public:
    void* Allocate(size_t size) override { return std::malloc(size); }
    void* Reallocate(void* memory, size_t size) override { return std::realloc(memory, size); }
    void Free(void* memory) override { std::free(memory); }
};

} // namespace

TAllocator& TAllocator::Heap() {
    // A function-local static is built once on first use, even with several threads, and it lives
    // to the end of the process.
    static THeapAllocator heap;
    return heap;
}

TMemoryStream::TMemoryStream(TMemoryStream&& other) noexcept
    : FAllocator(other.FAllocator), FMemory(other.FMemory), FSize(other.FSize), FCapacity(other.FCapacity),
      FPosition(other.FPosition) {
    // The source keeps its allocator but owns nothing, so its destructor frees nullptr and the
    // source can be filled again.
    other.FMemory = nullptr;
    other.FSize = other.FCapacity = other.FPosition = 0;
}

TMemoryStream& TMemoryStream::operator=(TMemoryStream&& other) noexcept {
    if (this != &other) {
        // Own memory goes back to the allocator that gave it before the allocator pointer is
        // replaced; the other order would free it through the wrong allocator.
        FAllocator->Free(FMemory);
        FAllocator = other.FAllocator;
        FMemory = std::exchange(other.FMemory, nullptr);
        FSize = std::exchange(other.FSize, 0);
        FCapacity = std::exchange(other.FCapacity, 0);
        FPosition = std::exchange(other.FPosition, 0);
    }
    return *this;
}

TMemoryStream::~TMemoryStream() { FAllocator->Free(FMemory); }

size_t TMemoryStream::Read(void* buffer, size_t count) {
    // An empty read may come with no buffer at all, which memcpy must never see.
    if (count == 0 || FPosition >= FSize) return 0;
    // The early return above also covers a position past the end, where FSize - FPosition would
    // wrap around.
    const size_t available = std::min(count, FSize - FPosition);
    std::memcpy(buffer, FMemory + FPosition, available);
    FPosition += available;
    return available;
}

size_t TMemoryStream::Write(const void* buffer, size_t count) {
    if (count == 0) return 0;
    // Rejects a position plus count beyond size_t, which would otherwise wrap and make end smaller
    // than the position.
    if (count > SIZE_MAX - FPosition) throw std::bad_alloc();
    const size_t end = FPosition + count;
    // Grow comes before the zero fill and the copy, since both the gap and the new bytes must lie
    // inside the block.
    if (end > FCapacity) Grow(end);
    // A position beyond the end leaves a gap, which reads as zeros.
    if (FPosition > FSize) std::memset(FMemory + FSize, 0, FPosition - FSize);
    // Example: with size 10 and position 20, writing 5 bytes grows the block to at least 25, zeros
    // bytes 10 to 19, copies to 20 through 24, and leaves both size and position at 25.
    std::memcpy(FMemory + FPosition, buffer, count);
    FPosition = end;
    FSize = std::max(FSize, end);
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    // soEnd is the fallback branch, so any origin other than the first two counts from the size.
    const int64_t base = origin == soBeginning ? 0
                         : origin == soCurrent ? static_cast<int64_t>(FPosition)
                                               : static_cast<int64_t>(FSize);
    // Positions beyond the end are allowed, as in a file: the next write fills the gap.
    if (offset < -base || offset > INT64_MAX - base) throw EStreamError(u"Invalid stream position");
    // The check above keeps base + offset between 0 and INT64_MAX: from position 10, an offset of
    // -11 raises and an offset of -10 gives 0.
    FPosition = static_cast<size_t>(base + offset);
    return static_cast<int64_t>(FPosition);
}

void TMemoryStream::SetSize(int64_t size) {
    if (size < 0) throw EStreamError(u"Invalid stream size");
    if (uint64_t(size) > SIZE_MAX) throw std::bad_alloc();
    const auto newSize = static_cast<size_t>(size);
    // Capacity grows to exactly the new size, and a shrink never releases memory; the zero fill
    // covers only bytes that newly join the stream, for example 10 to 99 when the size goes from
    // 10 to 100.
    if (newSize > FCapacity) SetCapacity(newSize);
    if (newSize > FSize) std::memset(FMemory + FSize, 0, newSize - FSize);
    FSize = newSize;
    // A shrink pulls a position that lies past the new end back to it.
    if (FPosition > FSize) FPosition = FSize;
}

void TMemoryStream::SetCapacity(size_t capacity) {
    if (capacity <= FCapacity) return;
    // The first block comes from Allocate and later blocks from Reallocate, which keeps the old
    // bytes; on failure FMemory and FCapacity stay as they were.
    void* memory = FMemory ? FAllocator->Reallocate(FMemory, capacity) : FAllocator->Allocate(capacity);
    if (!memory) throw std::bad_alloc();
    FMemory = static_cast<uint8_t*>(memory);
    FCapacity = capacity;
}

void TMemoryStream::SetSizeWithinCapacity(size_t size) {
    if (size > FCapacity) throw EStreamError(u"Invalid stream size");
    FSize = size;
    if (FPosition > FSize) FPosition = FSize;
}

void TMemoryStream::Grow(size_t needed) {
    // Example: capacity 1000 with 1001 needed gives 1500, and an empty stream gets at least 256;
    // near SIZE_MAX the half-again step saturates instead of wrapping.
    const size_t half = FCapacity / 2;
    const size_t grown = FCapacity > SIZE_MAX - half ? SIZE_MAX : FCapacity + half;
    SetCapacity(std::max({needed, grown, size_t(256)}));
}

void TMemoryStream::Clear() {
    // The allocator stays, so the stream can be filled again.
    FAllocator->Free(FMemory);
    FMemory = nullptr;
    FSize = FCapacity = FPosition = 0;
}

TFileStream::TFileStream(const std::u16string& fileName, TFileMode mode, unsigned share)
    : FFileName(fileName) {
    using Platform::TFile;
    bool opened;
    // Only fmCreate replaces a file and raises EFCreateError; every other mode, including a value
    // outside the enum, opens an existing file and shares the EFOpenError below.
    switch (mode) {
    case fmCreate:
        opened = FFile.Open(fileName, TFile::faReadWrite, share, TFile::fcCreateAlways);
        // SystemErrorText reads the last error code at the moment it is called, so it must come
        // right after the failed Open.
        if (!opened) throw EFCreateError(SystemErrorText(u"Cannot create file \"%s\". %s"));
        return;
    case fmOpenRead:
        opened = FFile.Open(fileName, TFile::faRead, share, TFile::fcOpenExisting);
        break;
    case fmOpenWrite:
        opened = FFile.Open(fileName, TFile::faWrite, share, TFile::fcOpenExisting);
        break;
    default:
        opened = FFile.Open(fileName, TFile::faReadWrite, share, TFile::fcOpenExisting);
        break;
    }
    if (!opened) throw EFOpenError(SystemErrorText(u"Cannot open file \"%s\". %s"));
}

std::u16string TFileStream::SystemErrorText(const char16_t* pattern) const {
    // The pattern's first %s takes the file name and the second takes the system's text for the
    // current last error code.
    return Format(pattern, {FFileName, Platform::SystemErrorMessage(Platform::LastErrorCode())});
}

size_t TFileStream::Read(void* buffer, size_t count) {
    const int64_t got = FFile.Read(buffer, count);
    // A negative count is the platform's failure signal; 0 just means the end of the file.
    if (got < 0) throw EReadError();
    return static_cast<size_t>(got);
}

size_t TFileStream::Write(const void* buffer, size_t count) {
    const int64_t written = FFile.Write(buffer, count);
    if (written < 0) {
        // The system's reason, a full disk say, is what the user needs to hear.
        const uint32_t error = Platform::LastErrorCode();
        // The code is taken before Format runs, so the exception carries the failed write's code
        // rather than one left behind by later calls.
        throw EWriteError(Format(u"Cannot write to file \"%s\". %s", {FFileName, Platform::SystemErrorMessage(error)}), error);
    }
    return static_cast<size_t>(written);
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    const int64_t position = FFile.Seek(offset, origin);
    if (position < 0) throw EStreamError(u"Invalid stream position");
    return position;
}

void TFileStream::SetSize(int64_t size) {
    // Truncate cuts or extends the file at the current file pointer, so the stream seeks to the
    // new size first.
    const int64_t position = Position();
    Seek(size, soBeginning);
    if (!FFile.Truncate()) throw EWriteError();
    // Example: from position 10, SetSize(50) returns to 10; from position 100, the position stays
    // at 50, the new end.
    if (position < size) Seek(position, soBeginning);
}

TBufferedFileStream::TBufferedFileStream(const std::u16string& fileName, TFileMode mode, unsigned share,
                                         size_t bufferSize)
    : TFileStream(fileName, mode, share), FBufferSize(bufferSize ? bufferSize : 1) {
    // Reserving up front lets the inserts in Write fill the buffer without reallocating.
    FBuffer.reserve(FBufferSize);
}

TBufferedFileStream::~TBufferedFileStream() {
    try {
        Flush();
    } catch (...) {
        // Whoever needs to know calls Flush first.
    }
}

void TBufferedFileStream::Flush() {
    size_t done = 0;
    while (done < FBuffer.size()) {
        // TFileStream::Write may take fewer bytes than offered, so the loop keeps handing over the
        // rest.
        const size_t written = TFileStream::Write(FBuffer.data() + done, FBuffer.size() - done);
        if (written == 0) {
            // Keep what the file did not take, so that nothing is written twice or lost silently.
            FBuffer.erase(FBuffer.begin(), FBuffer.begin() + static_cast<ptrdiff_t>(done));
            throw EWriteError();
        }
        done += written;
    }
    FBuffer.clear();
}

size_t TBufferedFileStream::Read(void* buffer, size_t count) {
    // Pending bytes reach the file first, so the read sees them and starts from the right
    // position.
    Flush();
    return TFileStream::Read(buffer, count);
}

size_t TBufferedFileStream::Write(const void* buffer, size_t count) {
    // The buffer is emptied before a large write, so the earlier bytes reach the file first.
    if (count >= FBufferSize) {
        Flush();
        return TFileStream::Write(buffer, count);
    }
    // Example: a 256 KiB buffer holding 200 KiB and a 100 KiB write flushes the 200 KiB, then
    // holds the new 100 KiB.
    if (FBuffer.size() + count > FBufferSize) Flush();
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    FBuffer.insert(FBuffer.end(), bytes, bytes + count);
    // Buffered bytes count as written; a failure shows only at a later Flush.
    return count;
}

int64_t TBufferedFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    // Flushing first makes the file position include the buffered bytes, which also keeps Position
    // and the inherited Size correct.
    Flush();
    return TFileStream::Seek(offset, origin);
}

void TBufferedFileStream::SetSize(int64_t size) {
    Flush();
    TFileStream::SetSize(size);
}

} // namespace ORV
