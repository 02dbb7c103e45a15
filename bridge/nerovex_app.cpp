/*
 * Brings the bridge up and takes it down around one transfer thread. Start fills settings_, binds
 * the image library and, if that worked, hands the thread references to settings_, log_ and
 * running_, so the settings must not be read again once it runs. Exit waits for the thread before
 * it closes the library and the board, because the thread uses both.
 */
#include "bridge/nerovex_app.h"

#include <array>
#include <iostream>

#include "platform/core/ini_file.h"
#include "platform/ui/prompts.h"

namespace bridge {

namespace {
// The order in which the bridge resolves the library's names.
constexpr std::array<const char*, 9> kResolveOrder = {
    "KavletGetData", "KavletOpen",    "KavletPutCommand", "KavletClose", "KavletPutData",
    "KavletPutRecipe", "KavletCheck", "KavletGetMode",    "KavletPutMode"};

constexpr char kSizeBoxText[] = "アラームログファイル保存フォルダの最大サイズが1KByte未満です。1KByteに変更します。";
constexpr char kSizeBoxCaption[] = "サイズエラー";
}  // namespace

NerovexApp::NerovexApp(ICcLinkBoard& board, plcimage::KavletBinder& binder, std::string programFolder)
    : board_(board), binder_(binder), programFolder_(std::move(programFolder)) {}

NerovexApp::~NerovexApp() { Exit(); }

void NerovexApp::Start() {
    InitLogSettings();
    ReadIniFiles();
    LoadKavlitDll();
    StartTransfer();
}

void NerovexApp::InitLogSettings() {
    const plat::IniDocument param = plat::IniDocument::load(programFolder_ + kParamFile);
    ReadLogSettings(param, settings_);
    // With LogFlag 0 a raised size is taken over silently, so the start does not wait for an
    // answer.
    if (settings_.LogFlag != 0 && settings_.LogDirSizeRaised)
        plat::ui::MessageBox(kSizeBoxText, kSizeBoxCaption, plat::ui::MB_OK);
    log_.Init(programFolder_, settings_.LogFlag, settings_.LogDirSize);
}

void NerovexApp::ReadIniFiles() {
    const BridgeSettings read = ReadBridgeSettings(programFolder_);
    // The log settings stay as the start read them.
    const int flag = settings_.LogFlag;
    const std::uint64_t size = settings_.LogDirSize;
    const bool raised = settings_.LogDirSizeRaised;
    // log_ was initialised with the three kept values; taking them from this second read could
    // make settings() disagree with the log in use.
    settings_ = read;
    settings_.LogFlag = flag;
    settings_.LogDirSize = size;
    settings_.LogDirSizeRaised = raised;
    log_.WriteLogLine(0, "", "Read INI file.");
}

bool NerovexApp::LoadKavlitDll() {
    std::string reason;
    bool ok = binder_.Load("Kavlit.dll", &reason);
    plcimage::KavletEntries e;
    if (ok) {
        for (const char* name : kResolveOrder)
            e.Set(name, binder_.Resolve(name));
        // The four entries the bridge calls must all be there; a library
        // without one is as unusable as one that does not load.
        ok = e.Open && e.Close && e.GetData && e.Check;
        if (!ok)
            reason = "an entry point is missing";
    }
    if (!ok) {
        std::cerr << "Nerovex: image library: " << reason << "\n";
        plat::ui::MessageBox("Kavlit.dll Load Error", {}, plat::ui::MB_OK);
        log_.WriteLogLine(0, "", "Not Connect(Kavlit)");
        return false;
    }
    // Stored after the checks, so a failed load leaves bound_ false, which keeps StartTransfer and
    // Exit from calling the library.
    entries_ = e;
    bound_ = true;
    entries_.Open();
    log_.WriteLogLine(0, "", "Kavlit setup OK");
    return true;
}

void NerovexApp::StartTransfer() {
    // Without the library nothing may call it: no transfer at all.
    if (!bound_ || thread_.joinable() || exited_)
        return;
    // Set before the thread exists: Run tests the flag ahead of its first cycle and would end at
    // once on 0.
    running_.store(1, std::memory_order_release);
    transfer_ = std::make_unique<TransferThread>(settings_, board_, ImageReader{entries_.GetData, entries_.Check},
                                                 log_, running_);
    transferRan_ = true;
    thread_ = std::thread([this] { transfer_->Run(); });
}

void NerovexApp::Exit() {
    if (exited_)
        return;
    exited_ = true;
    running_.store(0, std::memory_order_release);
    if (thread_.joinable())
        thread_.join();
    if (bound_ && entries_.Close)
        entries_.Close();
    // boardOpen() is also true when the reset failed and Run ended early, so that board is closed
    // too. The join above makes the thread's last writes to the flag and the path visible here.
    if (transfer_ && transfer_->boardOpen())
        board_.Close(transfer_->boardPath());
}

}  // namespace bridge
