#pragma once
// "Setting Layout": the grid of the graph-only display, each sensor's cell
// (by "Layout Set" or by dragging its label in the preview), the common
// trend settings and the traces with their colours; OK writes the layout
// file. "Layout Set" edits one sensor's cell.
#include <array>
#include <string>

#include "app/startup_tables.h"
#include "platform/ui/dialog.h"

class CVarnixMVXApp;
class QTabBar;

namespace mf {

inline constexpr int IDD_GRAPH_LAYOUT = 392, IDD_LAYOUT_SET = 393;
inline constexpr int IDC_MATRIX_X = 2556, IDC_MATRIX_Y = 2557, IDC_SET_MATRIX = 2437, IDC_SENSOR_LIST = 2558,
                     IDC_PREVIEW = 2562, IDC_SENSOR_LABEL_FIRST = 2563, IDC_COMMON_SETTING = 2608,
                     IDC_LAYOUT_TAB = 2598, IDC_SUB_NONE = 2600, IDC_SUB_TP = 2595, IDC_SUB_ANA1 = 2596,
                     IDC_SUB_ANA2 = 2597, IDC_SUB_GROUP = 2599, IDC_X_AXIS = 1073, IDC_ALL_TRACES = 2546,
                     IDC_SHOWN_TRACES = 2547;
inline constexpr int IDC_TOP_MANTISSA = 1051, IDC_TOP_EXPONENT = 1052, IDC_BOTTOM_MANTISSA = 1055,
                     IDC_BOTTOM_EXPONENT = 1057, IDC_SPIN_TOP_MANTISSA = 1053, IDC_SPIN_TOP_EXPONENT = 1054,
                     IDC_SPIN_BOTTOM_MANTISSA = 1056, IDC_SPIN_BOTTOM_EXPONENT = 1058, IDC_SCALE_LOG = 1028,
                     IDC_SCALE_LINEAR = 1029;
inline constexpr int IDC_ENABLE_DISPLAY = 2559, IDC_CELL_X = 2560, IDC_CELL_Y = 2561;
inline constexpr const char* kLayoutCaption = "Setting Layout";

// The name of layout trace `index` (0..409) in the trace lists.
std::string LayoutTraceName(const CVarnixMVXApp& app, int index);
// A line of the sensor list.
std::string SensorListLine(int sensor, const std::string& chamber, int column, int row, int shown, int connected);

// "Layout Set": one sensor's cell and shown flag within the grid.
class CDlgSetGraphLayoutSub : public plat::ui::Dialog {
    Q_OBJECT
public:
    explicit CDlgSetGraphLayoutSub(QWidget* parent = nullptr);
    int Column = 0, Row = 0, Shown = 0, MaxColumns = 1, MaxRows = 1;
    void DoDataExchange(plat::ui::DataExchange& dx) override;

protected:
    void OnOK() override;
};

class CDlgSetGraphLayout : public plat::ui::Dialog {
    Q_OBJECT
public:
    // `path` is where OK writes the layout file.
    CDlgSetGraphLayout(CVarnixMVXApp& app, const std::string& path, QWidget* parent = nullptr);
    LayoutMatrix Layout;
    std::array<int, 33> Connected{};   // 1..32, read only

    void DoDataExchange(plat::ui::DataExchange& dx) override;

    // Handlers (public so that a script can work the dialog as an operator).
    void OnSetMatrix();
    void OnSensorListDblClk();
    void OnLButtonDown(plat::ui::Point p);
    void OnMouseMove(plat::ui::Point p);
    void OnLButtonUp(plat::ui::Point p);
    void OnCommonSetting();
    void SelectTab(int tab);   // as a click on the tab
    void OnSubDataRadio();
    void OnTraceColumnClick();
    void OnTraceDblClk(int listId, int item);
    // The cell rectangle of a label placed now (empty when hidden).
    plat::ui::Rect LabelRect(int sensor) const;
    plat::ui::Rect PreviewRect() const;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnDestroy() override;

private:
    void fillSensorList();
    void placeSensorLabels();
    void fillDisplayedTraceList();
    void enableCommonControls(bool on);
    void showSubAxisRange();
    void loadRange(int which);    // 0 partial, 1..3 sub data
    void storeRange(int which);
    void onTraceItemChanged(int item);
    bool cellSize(int& w, int& h) const;
    bool rangeOrdered(int which) const;

    CVarnixMVXApp& app_;
    std::string path_;
    QTabBar* tabBar_ = nullptr;
    int tab_ = 0;
    int subData_ = 0, shownSub_ = 0;
    int topMantissa_ = 1, topExponent_ = 0, bottomMantissa_ = 1, bottomExponent_ = 0, scale_ = 0;
    int matrixX_ = 1, matrixY_ = 1;
    int common_ = 0;
    int dragging_ = 0;
    plat::ui::Point dragStart_{};
    bool filling_ = false;
    std::vector<int> shownRows_;
};

}  // namespace mf
