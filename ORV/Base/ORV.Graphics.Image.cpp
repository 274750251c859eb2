/*
 * Decodes pictures through GDI+'s flat API, bound at run time from the system copy of gdiplus.dll,
 * and then draws them or reads single pixels. The first time any image needs GDI+, GdiPlus loads
 * the library, binds the functions, starts GDI+ and returns the table of function pointers; each
 * TORVImage method fetches that table before calling into it. A TORVImage owns one GDI+ bitmap
 * handle together with its width and height, and Clear releases it, so each load starts from an
 * empty image.
 */
#include "ORV.Graphics.Image.h"

#include "ORV.Strings.h"
#include "ORV.SysUtils.h"
#include "ORV.Win32.h"

#include <objidl.h>
#include <shlwapi.h>

#include <mutex>
#include <string>
#include <vector>

namespace ORV {

namespace {

// The part of GDI+'s flat API that the library uses, in its own calling convention. Statuses
// are GDI+'s: 0 is Ok.
struct TGdiPlus {
    // Laid out like GDI+'s startup input: version 1, no debug callback, and GDI+'s background
    // thread and external codecs left on.
    struct StartupInput {
        UINT32 GdiplusVersion = 1;
        void* DebugEventCallback = nullptr;
        BOOL SuppressBackgroundThread = FALSE;
        BOOL SuppressExternalCodecs = FALSE;
    };

    // Each pointer stays null until GdiPlus binds it, and GdiPlus returns the table only after
    // every bind and the startup succeeded.
    int(WINAPI* Startup)(ULONG_PTR*, const StartupInput*, void*) = nullptr;
    int(WINAPI* CreateBitmapFromStream)(IStream*, void**) = nullptr;
    int(WINAPI* GetImageWidth)(void*, UINT*) = nullptr;
    int(WINAPI* GetImageHeight)(void*, UINT*) = nullptr;
    int(WINAPI* DisposeImage)(void*) = nullptr;
    int(WINAPI* CreateFromHDC)(HDC, void**) = nullptr;
    int(WINAPI* DeleteGraphics)(void*) = nullptr;
    int(WINAPI* SetPixelOffsetMode)(void*, int) = nullptr;
    int(WINAPI* DrawImageRectI)(void*, void*, INT, INT, INT, INT) = nullptr;
    int(WINAPI* BitmapGetPixel)(void*, INT, INT, DWORD*) = nullptr;
};

// Loads and starts GDI+ once per process. It is never shut down: images may still be freed by
// objects that outlive main, and the end of the process releases GDI+ anyway.
const TGdiPlus& GdiPlus() {
    static TGdiPlus api;
    static std::once_flag once;
    // Both outcomes are kept in statics, so every later call raises the same error again without
    // retrying the load.
    static uint32_t failure = 0;
    static int startupStatus = 0;
    std::call_once(once, [] {
        HMODULE module = LoadSystemLibrary(L"gdiplus.dll");
        if (!module) {
            failure = GetLastError();
            // A failed load with no error code still needs a nonzero code here, because zero in
            // failure means success.
            if (failure == 0) failure = ERROR_MOD_NOT_FOUND;
            return;
        }
        try {
            BindExport(module, u"gdiplus.dll", "GdiplusStartup", api.Startup);
            BindExport(module, u"gdiplus.dll", "GdipCreateBitmapFromStream", api.CreateBitmapFromStream);
            BindExport(module, u"gdiplus.dll", "GdipGetImageWidth", api.GetImageWidth);
            BindExport(module, u"gdiplus.dll", "GdipGetImageHeight", api.GetImageHeight);
            BindExport(module, u"gdiplus.dll", "GdipDisposeImage", api.DisposeImage);
            BindExport(module, u"gdiplus.dll", "GdipCreateFromHDC", api.CreateFromHDC);
            BindExport(module, u"gdiplus.dll", "GdipDeleteGraphics", api.DeleteGraphics);
            BindExport(module, u"gdiplus.dll", "GdipSetPixelOffsetMode", api.SetPixelOffsetMode);
            BindExport(module, u"gdiplus.dll", "GdipDrawImageRectI", api.DrawImageRectI);
            BindExport(module, u"gdiplus.dll", "GdipBitmapGetPixel", api.BitmapGetPixel);
        } catch (const EOSError& error) {
            // The same reasoning applies: a bind failure must leave a nonzero code behind.
            failure = error.ErrorCode() ? error.ErrorCode() : ERROR_PROC_NOT_FOUND;
            return;
        }
        // The token that a shutdown would need is dropped, since GDI+ is never shut down.
        ULONG_PTR token = 0;
        TGdiPlus::StartupInput input;
        startupStatus = api.Startup(&token, &input, nullptr);
    });
    if (failure) RaiseOSError(failure, u"gdiplus.dll");
    if (startupStatus != 0)
        throw EInvalidOperation(Format(u"Cannot start GDI+ (GDI+ status %d)", {startupStatus}));
    return api;
}

} // namespace

TORVImage::~TORVImage() { Clear(); }

void TORVImage::Clear() {
    if (FBitmap) GdiPlus().DisposeImage(FBitmap);
    FBitmap = nullptr;
    FWidth = FHeight = 0;
}

void TORVImage::LoadFromStream(TStream& stream) {
    // Clearing first means that anything raising below leaves an empty image, not the previous
    // one.
    Clear();
    const TGdiPlus& api = GdiPlus();
    // Only the bytes from the current position to the end are loaded; a position at or past the
    // end gives an empty buffer, which GDI+ then rejects.
    const int64_t left = stream.Size() - stream.Position();
    // GDI+ takes a 32-bit size; no picture comes near it (status 2 is GDI+'s InvalidParameter).
    if (left > int64_t(UINT_MAX) || uint64_t(left) > SIZE_MAX) throw EInvalidOperation(u"Cannot load image (GDI+ status 2)");
    std::vector<uint8_t> bytes(left > 0 ? static_cast<size_t>(left) : 0);
    if (!bytes.empty()) stream.ReadBuffer(bytes.data(), bytes.size());

    // The memory stream holds its own copy of the bytes; the bitmap keeps a reference to it,
    // because GDI+ may decode lazily.
    IStream* memory = SHCreateMemStream(bytes.empty() ? nullptr : bytes.data(), static_cast<UINT>(bytes.size()));
    if (!memory) throw EInvalidOperation(u"Cannot load image (GDI+ status 3)");
    void* bitmap = nullptr;
    const int status = api.CreateBitmapFromStream(memory, &bitmap);
    // Releasing this reference is enough, because the bitmap holds its own.
    memory->Release();
    if (status != 0 || !bitmap) throw EInvalidOperation(Format(u"Cannot load image (GDI+ status %d)", {status}));

    UINT width = 0, height = 0;
    // These statuses are not checked, so a failed query leaves that dimension at 0.
    api.GetImageWidth(bitmap, &width);
    api.GetImageHeight(bitmap, &height);
    FBitmap = bitmap;
    FWidth = static_cast<int>(width);
    FHeight = static_cast<int>(height);
}

bool TORVImage::Draw(HDC dc, const RECT& rect) const {
    // An empty image draws nothing and counts as a success.
    if (!FBitmap) return true;
    const TGdiPlus& api = GdiPlus();
    void* graphics = nullptr;
    // Each call wraps the device context in a new Graphics object and deletes it afterwards, so no
    // GDI+ state stays tied to the DC.
    if (api.CreateFromHDC(dc, &graphics) != 0) return false;
    api.SetPixelOffsetMode(graphics, FPixelOffsetMode);
    const int status =
        api.DrawImageRectI(graphics, FBitmap, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    api.DeleteGraphics(graphics);
    return status == 0;
}

uint32_t TORVImage::Pixel(int x, int y) const {
    // Coordinates outside the bitmap, an empty image and a failed lookup all give 0, the same
    // value as a fully transparent black pixel.
    if (!FBitmap || x < 0 || y < 0 || x >= FWidth || y >= FHeight) return 0;
    DWORD color = 0;
    return GdiPlus().BitmapGetPixel(FBitmap, x, y, &color) == 0 ? color : 0;
}

} // namespace ORV
