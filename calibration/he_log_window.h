#pragma once
// The read-only window that lists a sensor's He sensitivity calibration
// log: one MDI child per sensor, refreshed whenever the sensor's document
// adds a log record.
#include <QWidget>
#include <string>
#include <vector>

#include "document/history_files.h"

class QScrollBar;
class CVarnixMVXDoc;

namespace calib {

inline constexpr int ID_HE_CALIBRATION_LOG = 32857;
inline constexpr int kHeLogTemplate = 137;

// The lines the window shows for `count` records (a count outside 0..100 is
// taken as the nearest end).
std::vector<std::string> HeLogLines(const doc::HeCalibLogRecord* records, int count);

class CHistoryView;

}  // namespace calib

// A copy of one sensor's He calibration log.
class CHistoryDoc {
public:
    explicit CHistoryDoc(int sensor) : SensorNumber(sensor) {}
    int SensorNumber = 0;
    int Count = 0;
    doc::HeCalibLogRecord Records[doc::kHeCalibLogSize];
    calib::CHistoryView* View = nullptr;
    // Copies the sensor document's log again and rebuilds the view's lines.
    void ReloadLog(CVarnixMVXDoc& sensorDoc);
};

namespace calib {

// The list of lines, scrolled by lines and characters.
class CHistoryView final : public QWidget {
    Q_OBJECT
public:
    explicit CHistoryView(CHistoryDoc& doc, QWidget* parent = nullptr);
    CHistoryDoc& Document() { return doc_; }
    void BuildLines();
    const std::vector<std::string>& Lines() const { return lines_; }
    int VisibleRows() const { return rows_; }
    int VisibleColumns() const { return columns_; }
    int FirstLine() const { return firstLine_; }
    int FirstColumn() const { return firstColumn_; }
    int LineMaximum() const { return lineMax_; }
    // Moves by `d` lines / characters within the scroll ranges.
    void ScrollLines(int d);
    void ScrollColumns(int d);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void updateRanges(bool followEnd);
    CHistoryDoc& doc_;
    std::vector<std::string> lines_;
    QScrollBar* vbar_;
    QScrollBar* hbar_;
    int rows_ = 1, columns_ = 1;
    int firstLine_ = 0, lineMax_ = 0, firstColumn_ = 0, columnMax_ = 0;
};

// "Sensor %d  Log of He sensitivity calibration".
std::string HeLogTitle(int sensor);

}  // namespace calib
