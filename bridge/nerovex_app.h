#pragma once
// The bridge's application object: start-up order, the settings, the image
// binding, the transfer thread and the stop.
//
// Start: log settings, both settings files ("Read INI file."), the image
// library ("Kavlit setup OK", or the "Kavlit.dll Load Error" box and "Not
// Connect(Kavlit)"), then the transfer thread, only when the library is
// bound. Stop: clear the running flag, join the thread, then KavletClose,
// then the board close.
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "bridge/bridge_log.h"
#include "bridge/bridge_settings.h"
#include "bridge/cclink_board.h"
#include "bridge/transfer.h"
#include "platform/plcimage/kavlet.h"

namespace bridge {

class NerovexApp {
public:
    NerovexApp(ICcLinkBoard& board, plcimage::KavletBinder& binder, std::string programFolder);
    ~NerovexApp();
    NerovexApp(const NerovexApp&) = delete;
    NerovexApp& operator=(const NerovexApp&) = delete;

    // Steps 2 to 5 of the start-up, in order.
    void Start();
    void InitLogSettings();
    void ReadIniFiles();
    bool LoadKavlitDll();
    void StartTransfer();

    // The window's Enter: the thread stops at the end of its cycle.
    void RequestStop() { running_.store(0, std::memory_order_release); }
    // The stop, whichever way the window ended; idempotent.
    void Exit();

    const BridgeSettings& settings() const { return settings_; }
    BridgeLog& log() { return log_; }
    bool libraryBound() const { return bound_; }
    bool transferStarted() const { return thread_.joinable() || transferRan_; }
    const plcimage::KavletEntries& entries() const { return entries_; }

private:
    ICcLinkBoard& board_;
    plcimage::KavletBinder& binder_;
    std::string programFolder_;
    BridgeSettings settings_;
    BridgeLog log_;
    plcimage::KavletEntries entries_;
    bool bound_ = false;
    bool exited_ = false;
    bool transferRan_ = false;
    std::atomic<int> running_{0};
    std::unique_ptr<TransferThread> transfer_;
    std::thread thread_;
};

}  // namespace bridge
