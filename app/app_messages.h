#pragma once
// How the settings loaders talk to the operator. The loaders never show UI
// themselves: they hand each message to an AppMessages object, which the
// start-up code implements with message boxes and tests implement with a
// recording fake. Style and result values are the classic message-box codes
// so the start-up code can pass them straight through.
#include <string>

namespace appmsg {
// Buttons
inline constexpr unsigned Ok = 0x0;
inline constexpr unsigned YesNo = 0x4;
// Icons
inline constexpr unsigned IconStop = 0x10;
inline constexpr unsigned IconQuestion = 0x20;
inline constexpr unsigned IconExclamation = 0x30;
inline constexpr unsigned IconInformation = 0x40;
// Modality
inline constexpr unsigned TaskModal = 0x2000;
// Results
inline constexpr int IdOk = 1;
inline constexpr int IdCancel = 2;
inline constexpr int IdYes = 6;
inline constexpr int IdNo = 7;
}  // namespace appmsg

class AppMessages {
public:
    virtual ~AppMessages() = default;
    // Shows `text` with `caption` and returns the button chosen (appmsg::Id*).
    virtual int messageBox(const std::string& text, const std::string& caption, unsigned type) = 0;
};

// Used when nobody installed a real one: answers Ok / Yes and shows nothing.
class SilentMessages final : public AppMessages {
public:
    int messageBox(const std::string&, const std::string&, unsigned type) override {
        return (type & 0xF) == appmsg::YesNo ? appmsg::IdYes : appmsg::IdOk;
    }
};
