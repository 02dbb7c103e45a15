#pragma once
// Data exchange and validation between a dialog's members and its controls.
// Loading (saveAndValidate false) writes members into controls; saving reads
// and checks them. The first failure shows the standard message, puts the
// focus on the control and stops the exchange: every later call is a no-op
// and Failed() turns true, so the dialog stays open.
#include <cstdint>
#include <string>

namespace plat::ui {

class ControlHost;

// The standard texts of failed exchanges (string table 61712..61716 and kin).
inline constexpr const char* kMsgEnterInteger = "Enter an integer.";
inline constexpr const char* kMsgEnterNumber = "Enter a number.";
inline constexpr const char* kMsgIntegerRange = "Enter an integer between %1 and %2.";
inline constexpr const char* kMsgNumberRange = "Enter a number between %1 and %2.";
inline constexpr const char* kMsgMaxChars = "Enter no more than %1 characters.";
inline constexpr const char* kMsgByte = "Enter an integer between 0 and 255.";

// Replaces %1, %2 ... in `pattern` by the given arguments.
std::string FormatMessage(const std::string& pattern, const std::string& a1,
                          const std::string& a2 = {});

class DataExchange {
public:
    DataExchange(ControlHost& host, bool saveAndValidate);

    const bool m_bSaveAndValidate;
    bool Failed() const { return failed_; }
    // The dialog, page or bar whose controls are exchanged (for exchanges
    // written outside this class).
    ControlHost& Host() const { return host_; }

    // Text controls.
    void Text(int id, int& value);
    void Text(int id, unsigned& value);
    void Text(int id, long& value);
    void Text(int id, std::uint8_t& value);
    void Text(int id, short& value);
    void Text(int id, float& value);
    void Text(int id, double& value);
    void Text(int id, std::string& value);
    // Check boxes: 0, 1, 2 (indeterminate).
    void Check(int id, int& value);
    void Check(int id, bool& value);
    // Radio group starting at `firstId`: index of the checked radio, -1 = none (clears the group).
    void Radio(int firstId, int& value);
    // Combo / list box selection index (-1 none) and selected text.
    void CBIndex(int id, int& value);
    void CBString(int id, std::string& value);
    void LBIndex(int id, int& value);
    // Slider position.
    void SliderPos(int id, int& value);

    // Validation, checked only when saving and after the matching Text().
    void MinMaxInt(int id, long value, long lo, long hi);
    void MinMaxUInt(int id, unsigned long value, unsigned long lo, unsigned long hi);
    void MinMaxByte(int id, std::uint8_t value, std::uint8_t lo, std::uint8_t hi);
    void MinMaxFloat(int id, float value, float lo, float hi);
    void MinMaxDouble(int id, double value, double lo, double hi);
    // Loading: limits the edit's length; saving: checks it.
    void MaxChars(int id, const std::string& value, int maxChars);

    // A program's own check failed on control `id`: the caller has shown its
    // message; focus goes to the control and the exchange stops.
    void Fail(int id);

private:
    bool skip() const { return failed_; }
    void failWith(int id, const std::string& message);
    template <class Real>
    void realText(int id, Real& value);

    ControlHost& host_;
    bool failed_ = false;
    int lastId_ = 0;
};

// Free-function spellings, so data-exchange code reads as the dialogs were written.
inline void DDX_Text(DataExchange* dx, int id, int& v) { dx->Text(id, v); }
inline void DDX_Text(DataExchange* dx, int id, unsigned& v) { dx->Text(id, v); }
inline void DDX_Text(DataExchange* dx, int id, long& v) { dx->Text(id, v); }
inline void DDX_Text(DataExchange* dx, int id, std::uint8_t& v) { dx->Text(id, v); }
inline void DDX_Text(DataExchange* dx, int id, short& v) { dx->Text(id, v); }
inline void DDX_Text(DataExchange* dx, int id, float& v) { dx->Text(id, v); }
inline void DDX_Text(DataExchange* dx, int id, double& v) { dx->Text(id, v); }
inline void DDX_Text(DataExchange* dx, int id, std::string& v) { dx->Text(id, v); }
inline void DDX_Check(DataExchange* dx, int id, int& v) { dx->Check(id, v); }
inline void DDX_Radio(DataExchange* dx, int id, int& v) { dx->Radio(id, v); }
inline void DDX_CBIndex(DataExchange* dx, int id, int& v) { dx->CBIndex(id, v); }
inline void DDX_CBString(DataExchange* dx, int id, std::string& v) { dx->CBString(id, v); }
inline void DDX_LBIndex(DataExchange* dx, int id, int& v) { dx->LBIndex(id, v); }
inline void DDX_Slider(DataExchange* dx, int id, int& v) { dx->SliderPos(id, v); }
inline void DDV_MinMaxInt(DataExchange* dx, int id, int v, int lo, int hi) { dx->MinMaxInt(id, v, lo, hi); }
inline void DDV_MinMaxUInt(DataExchange* dx, int id, unsigned v, unsigned lo, unsigned hi) {
    dx->MinMaxUInt(id, v, lo, hi);
}
inline void DDV_MinMaxByte(DataExchange* dx, int id, std::uint8_t v, std::uint8_t lo, std::uint8_t hi) {
    dx->MinMaxByte(id, v, lo, hi);
}
inline void DDV_MinMaxFloat(DataExchange* dx, int id, float v, float lo, float hi) {
    dx->MinMaxFloat(id, v, lo, hi);
}
inline void DDV_MinMaxDouble(DataExchange* dx, int id, double v, double lo, double hi) {
    dx->MinMaxDouble(id, v, lo, hi);
}
inline void DDV_MaxChars(DataExchange* dx, int id, const std::string& v, int n) { dx->MaxChars(id, v, n); }

}  // namespace plat::ui
