// A product for an end-to-end test build of the setup program: it looks at the COM state of the
// program's main thread when the run makes the product information there, and its one action
// fails with what it saw, so that the test reads it from the error box.

#include "Setup.Core.Actions.h"
#include "Setup.Core.Errors.h"
#include "Setup.Core.ProductInfo.h"

#include <objbase.h>

#include <string>

namespace {

using namespace Setup::Core;

std::u16string gMainThreadCom = u"not looked at";

// Asking for a single-threaded apartment tells what the thread has without changing it: S_FALSE
// means it has one already, S_OK that it had none (and now has one, which is given back).
std::u16string ComOfThisThread() {
    const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (SUCCEEDED(result)) CoUninitialize();
    if (result == S_FALSE) return u"single-threaded apartment";
    if (result == RPC_E_CHANGED_MODE) return u"multithreaded apartment";
    return u"no COM";
}

class TReportingAction : public TSetupAction {
public:
    void Execute() override { throw EInstallerInstallError(u"COM on the main thread: " + gMainThreadCom); }
};

class TProbeProductInfo : public TSetupProductInfo {
public:
    explicit TProbeProductInfo(ISetupHost& host) : TSetupProductInfo(host) { gMainThreadCom = ComOfThisThread(); }
    bool CanUpdate() override { return false; }
    bool IsPortable() override { return false; }
    int32_t InstalledVersion() override { return 0; }
    void Refresh() override {}
    void EnumActions(const TSetupActionClassProc& proc) override {
        static const TSetupActionClass reporting = ActionClassOf<TReportingAction>(u"TReportingAction");
        proc(reporting);
    }
    void EnumPages(const TSetupPageClassProc&) override {}
};

const bool kRegistered = (ProductInfoClass = [](ISetupHost& host) -> std::unique_ptr<TSetupProductInfo> {
    return std::make_unique<TProbeProductInfo>(host);
}, true);

} // namespace
