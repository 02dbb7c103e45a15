#pragma once
// The dialog that shows the integrals of a span marked on the trend graph:
// the data file, the times of the span's first and last record and one value
// per channel, total pressure and analog input. It only shows texts the
// document prepared and tells the document whether to save them.
#include <string>

#include "document/history_files.h"
#include "platform/ui/dialog.h"

namespace view {

inline constexpr int IDD_INTEGRAL_RESULT = 260;
inline constexpr int IDC_INTEGRAL_FILE = 1557;
inline constexpr int IDC_INTEGRAL_START = 1558;
inline constexpr int IDC_INTEGRAL_END = 1559;
inline constexpr int IDC_INTEGRAL_SAVE = 1560;
inline constexpr int kIntegralSaveResult = 3;  // what Save ends the dialog with

// Control of value q: channels 1..10, 11..20, then T.P., An1, An2.
int IntegralValueControl(int q);

const plat::ui::DialogTemplate& IntegralResultTemplate();

}  // namespace view

class CDlgIntegralResult : public plat::ui::Dialog {
    Q_OBJECT
public:
    explicit CDlgIntegralResult(QWidget* parent = nullptr);

    std::string m_FileName, m_StartTime, m_EndTime;
    std::string m_Values[23];  // channels 1..20, T.P., analog 1, analog 2

    void DoDataExchange(plat::ui::DataExchange& dx) override;
    // Ends the dialog asking the caller to save the results.
    void OnSave();
};

namespace view {

// The document's integral dialog through CDlgIntegralResult; a trace counts
// as shown when the Trend display draws it.
class DialogIntegralUi : public doc::IntegralUi {
public:
    explicit DialogIntegralUi(QWidget* parent = nullptr) : parent_(parent) {}
    int runIntegralDialog(const Texts& texts) override;
    bool traceShown(const CVarnixMVXDoc& d, int index) override;

private:
    QWidget* parent_;
};

}  // namespace view
